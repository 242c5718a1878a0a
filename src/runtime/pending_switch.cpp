// Switch, the default operator, unpacking and ~= replacement, completed in
// their own files. Until then each fails with a clear error naming the form.

#include <fmt/format.h>

#include "runtime/function.h"
#include "runtime/object.h"
#include "runtime/runtime_inner.h"
#include "runtime/value_records.h"

namespace tevo {

using namespace ast;

namespace {

TevoCoreError not_yet(std::string_view what) {
    return TevoCoreError::runtime(fmt::format("{} is not supported yet", what));
}

} // namespace

Result<ControlFlow> Runtime::eval_switch_statement(const SwitchStatement*, const EnvRef&) {
    return not_yet("the switch statement");
}

Result<void> Runtime::eval_variable_unpack_declaration(const VariableUnpackDeclaration*, const EnvRef&) {
    return not_yet("unpacking declaration");
}

Result<Value> Runtime::eval_default_operator(const Value&, const Value&) { return not_yet("the default operator"); }

Result<Value> Runtime::apply_regex_replacement(const Value&, const Expr*, const EnvRef&) {
    return not_yet("~= replacement");
}

} // namespace tevo
