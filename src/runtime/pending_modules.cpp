// Modules, native functions and path operators, completed in their own
// files. Until then each fails with a clear error naming what is missing.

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

Result<Value> Runtime::eval_path_operator(const Binary*, const EnvRef&) { return not_yet("path operator"); }

Result<Value> Runtime::eval_path_ref(const Expr*, const EnvRef&) { return not_yet("path reference"); }

Result<Value> Runtime::eval_path_update(const Expr*, const EnvRef&, bool, double) { return not_yet("path update"); }

Result<Value> Runtime::resolve_path_operand(const Value&) { return not_yet("path operand"); }

Result<Value> Runtime::assign_path_target(std::string_view, const Expr*, const Expr*, std::string_view, Value, bool,
                                          const EnvRef&) {
    return not_yet("path assignment");
}

Result<void> Runtime::eval_import(const ImportDeclaration*, const EnvRef&) { return not_yet("import"); }

} // namespace tevo
