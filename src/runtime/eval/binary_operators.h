#pragma once

// The families of binary operators that Runtime::eval_binary hands on to
// their own files. Each evaluates the node's operands itself, in the order
// its operators prescribe.

#include "front/ast.h"
#include "runtime/runtime.h"

namespace tevo::runtime {

// "and", "or", "xor", "nor", "xnor", "nand", "onlyif", "butnot" and their
// value-preserving "?" forms.
Result<Value> eval_logical(Runtime& runtime, const ast::Binary* node, const EnvRef& scope);

// Membership, the set operators and the set relations.
Result<Value> eval_set_operator(Runtime& runtime, const ast::Binary* node, const EnvRef& scope);

// instanceof, does and can.
Result<Value> eval_class_test(Runtime& runtime, const ast::Binary* node, const EnvRef& scope);

// The pipes, which bind the topic ^^ for their other operand.
Result<Value> eval_pipe(Runtime& runtime, const ast::Binary* node, const EnvRef& scope);

// The text comparisons, case-sensitive and not, and the three-way "cmp".
Result<Value> eval_text_order(Runtime& runtime, const ast::Binary* node, const EnvRef& scope);

// The numbers of `start ... end`, both ends included, counting up or down.
struct NumberRange {
    int64_t start;
    uint64_t span; // how many steps from start to end
    bool upwards;

    int64_t at(uint64_t step) const {
        return upwards ? static_cast<int64_t>(static_cast<uint64_t>(start) + step)
                       : static_cast<int64_t>(static_cast<uint64_t>(start) - step);
    }
};

// Evaluates a range's ends (left, then right, each coerced to a whole
// number) and refuses ranges too large to build.
Result<NumberRange> eval_range_bounds(Runtime& runtime, const ast::Binary* node,
                                      const EnvRef& scope);

} // namespace tevo::runtime
