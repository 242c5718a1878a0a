// What std/marshal needs of the interpreter and nothing else does: scopes
// other than the one being evaluated, the evaluation of a code record's
// source in a prepared scope, one export of a module, and objects completed
// without a constructor.

#include "passes/pipeline.h"
#include "runtime/eval/current_program.h"
#include "runtime/eval/eval_runtime.h"
#include "runtime/object/model.h"

#include <fmt/format.h>

namespace tevo {

namespace {

// Gives marshalling its way into the evaluator, with scopes passed in and out as plain EnvRef
// handles. A scope is obtained from the running caller or made as a child of another, filled with
// bindings, and then handed to the code evaluation, which parses the text, runs it there and reads
// the result back out of that same scope by name. Failures travel as Result errors, while a
// binding that is not found is an empty optional.
constexpr std::string_view kCodeSourceName = "<std/marshal-code>";
const Symbol kWrappedValue = Symbol::intern("__tevo_marshal_value");

} // namespace

EnvRef EvalRuntime::marshal_current_or_builtin_env() {
    const std::vector<lowered::CallerScopeEntry>& callers = eval_state().current_envs;
    // The last entry is the innermost caller. With no caller at all, each call builds a fresh
    // scope holding the builtins, so two such calls share no bindings.
    if (!callers.empty())
        return lowered::scope_of(eval_state().lowered_bodies, callers.back());
    EnvRef scope = Environment::make({});
    eval_hooks().install_builtins(scope);
    return scope;
}

EnvRef EvalRuntime::marshal_child_env(const EnvRef& scope) {
    return Environment::make(scope);
}

void EvalRuntime::marshal_define_env(const EnvRef& scope, std::string_view name, Value value,
                                     bool is_mutable) {
    scope->define_with_storage(Symbol::intern(name), std::move(value), is_mutable, false);
}

std::optional<MarshalBinding> EvalRuntime::marshal_binding(const EnvRef& scope,
                                                           std::string_view name) {
    // The lookup stops here when no symbol exists for the name, before the scope is searched.
    Symbol symbol = Symbol::find(name);
    if (!symbol)
        return std::nullopt;
    const Binding* binding = scope->find(symbol);
    if (!binding)
        return std::nullopt;
    // The second field is the inverse of the binding's flag: true means the name cannot be
    // reassigned.
    return MarshalBinding{binding->value, !binding->is_mutable};
}

Result<Value> EvalRuntime::marshal_load_module_export(std::string_view module,
                                                      std::string_view export_name) {
    ExportTable exports = TRY(eval_hooks().load_module_exports(module));
    auto found = exports.find(std::string(export_name));
    if (found == exports.end())
        return TevoCoreError::runtime(
            fmt::format("module '{}' does not export '{}'", module, export_name));
    return found->second;
}

Result<Value> EvalRuntime::eval_marshal_code_value_in_env(
    std::string_view source, const EnvRef& scope, bool wrap,
    FunctionRef<Result<Symbol>(const ast::Program&)> shape) {
    // Wrapped, a source of `1 + 2` becomes `let __tevo_marshal_value := 1 + 2;
    // __tevo_marshal_value;`, which gives a bare expression a name to be read by afterwards.
    std::string text =
        wrap ? fmt::format("let {} := {}; {};", kWrappedValue.view(), source, kWrappedValue.view())
             : std::string(source);
    CompileOptions options = compile_options();
    options.validate = false;
    ProgramRef program =
        TRY(parse_program_with_compile_options_and_source_file(text, options, kCodeSourceName));
    // Runs before any statement does, so a program that `shape` refuses leaves the scope
    // untouched. It is called for wrapped text too, though its symbol is then not used.
    Symbol declared = TRY(shape(*program));
    // The lambda bounds the life of `running`: the program is current only while its statements
    // run, also when they fail.
    ControlFlow outcome = TRY([&]() -> Result<ControlFlow> {
        CurrentProgramScope running(*this, program);
        return eval_statements(program->statements, scope);
    }());
    switch (outcome.kind) {
    case ControlFlow::Kind::Normal: break;
    case ControlFlow::Kind::Return:
        return TevoCoreError::runtime("return is not valid at top-level scope");
    case ControlFlow::Kind::Continue:
    case ControlFlow::Kind::Break:
        return TevoCoreError::runtime("loop control escaped marshal code record");
    }
    // The value comes from the scope, not from the outcome of the last statement.
    return scope->get(wrap ? kWrappedValue : declared);
}

// An object without the method counts as success; the hook's own value is dropped, but its error
// is passed on.
Result<void> EvalRuntime::marshal_call_object_hook(const Value& object, std::string_view name) {
    if (!object_has_method(*object.as<ObjectValue>(), name))
        return {};
    TRY(call_object_method(object, name, CallArguments{}));
    return {};
}

Result<void> EvalRuntime::marshal_set_object_field(const Value& object, std::string_view name,
                                                   Value value, bool weak) {
    // A declared field keeps its type check and weak flag; any other name is
    // an undeclared slot.
    return object_model::store_computed_field(*this, object, name, std::move(value), weak);
}

} // namespace tevo
