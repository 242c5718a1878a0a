// Operators, completed in their own files.

#include <fmt/format.h>

#include "runtime/runtime.h"

namespace tevo {

// The node is read for its operator text alone. The error comes back before the operand is
// evaluated, so none of its side effects happen.
Result<Value> Runtime::eval_unary(const ast::Unary* node, const EnvRef&) {
    return TevoCoreError::runtime(fmt::format("unary operator '{}' is not supported yet", node->op_text.view()));
}

Result<Value> Runtime::eval_binary(const ast::Binary* node, const EnvRef&) {
    return TevoCoreError::runtime(fmt::format("unsupported binary operator '{}'", node->op_text.view()));
}

// The operands arrive as values, so unlike in eval_binary, whatever computing them did has already
// happened when this fails.
Result<Value> Runtime::eval_shift(std::string_view, const Value&, const Value&) {
    return TevoCoreError::runtime("shifts are not supported yet");
}

Result<Value> Runtime::eval_bitwise(char, const Value&, const Value&) {
    return TevoCoreError::runtime("bitwise operators are not supported yet");
}

Result<Value> Runtime::concat_values(const Value&, const Value&) {
    return TevoCoreError::runtime("concatenation is not supported yet");
}

} // namespace tevo
