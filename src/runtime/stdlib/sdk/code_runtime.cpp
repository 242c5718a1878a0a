/*
 * Hands requests from code-handling modules to the runtime core, so those modules need not include
 * the runtime's own header. Most methods forward their arguments unchanged, moving the values they
 * were given. Three do more: marshal_binding converts the core's answer to this class's own type,
 * compile_script fixes the compile options, and with_current_program holds a guard around a
 * callback. A script is compiled first, then its statements or expressions are evaluated in a
 * scope the caller supplies.
 */
#include "runtime/stdlib/sdk/code_runtime.h"

#include "passes/pipeline.h"
#include "runtime/eval/current_program.h"
#include "runtime/runtime.h"

namespace tevo::stdlib {

Value CodeRuntime::make_exception_object_with_code(std::string_view message, Symbol source_file,
                                                   uint32_t line, Value code) {
    return core().make_exception_object_with_code(message, source_file, line, std::move(code));
}

// Nothing here ties a push to its pop, so the caller must pop on each way out, early error returns
// included.
void CodeRuntime::push_special_props_scope() {
    core().push_special_props_scope();
}
void CodeRuntime::pop_special_props_scope() {
    core().pop_special_props_scope();
}
Value CodeRuntime::get_special_prop(std::string_view name) const {
    return core().get_special_prop(name);
}
Value CodeRuntime::set_special_prop(std::string_view name, Value value) {
    return core().set_special_prop(name, std::move(value));
}
// The level is passed on as it came, with no range check at this point.
Value CodeRuntime::get_special_prop_at_level(size_t level, std::string_view name) const {
    return core().get_special_prop_at_level(level, name);
}
Value CodeRuntime::set_special_prop_at_level(size_t level, std::string_view name, Value value) {
    return core().set_special_prop_at_level(level, name, std::move(value));
}

// Takes an interned Symbol, where marshal_set_object_field takes the name as text.
Result<void> CodeRuntime::object_store_slot(const Value& object, Symbol name, Value value,
                                            bool weak) {
    return core().object_store_slot(object, name, std::move(value), weak);
}
const std::vector<const FieldSpec*>& CodeRuntime::collect_field_specs(const UserClassValue& klass) {
    // The core's reference is passed on without a copy, so the caller gets no list of its own.
    return core().collect_field_specs(klass);
}
Result<Value> CodeRuntime::make_user_instance_without_build(const Value& klass, Named fields) {
    return core().make_user_instance_without_build(klass, std::move(fields));
}
Result<Value> CodeRuntime::marshal_bind_method(const Value& receiver, std::string_view name) {
    return core().marshal_bind_method(receiver, name);
}
Result<void> CodeRuntime::marshal_call_object_hook(const Value& object, std::string_view name) {
    return core().marshal_call_object_hook(object, name);
}
Result<void> CodeRuntime::marshal_set_object_field(const Value& object, std::string_view name,
                                                   Value value, bool weak) {
    return core().marshal_set_object_field(object, name, std::move(value), weak);
}

EnvRef CodeRuntime::innermost_caller_scope() const {
    return core().innermost_caller_scope();
}
EnvRef CodeRuntime::marshal_current_or_builtin_env() {
    return core().marshal_current_or_builtin_env();
}
EnvRef CodeRuntime::marshal_child_env(const EnvRef& scope) {
    return core().marshal_child_env(scope);
}
void CodeRuntime::marshal_define_env(const EnvRef& scope, std::string_view name, Value value,
                                     bool is_mutable) {
    core().marshal_define_env(scope, name, std::move(value), is_mutable);
}
std::optional<CodeRuntime::Binding> CodeRuntime::marshal_binding(const EnvRef& scope,
                                                                 std::string_view name) {
    std::optional<MarshalBinding> found = core().marshal_binding(scope, name);
    // An empty result means the name has no binding; a name bound to Null still gives a Binding,
    // whose value is Null.
    if (!found)
        return std::nullopt;
    return Binding{std::move(found->value), found->is_immutable};
}
Result<Value> CodeRuntime::marshal_load_module_export(std::string_view module,
                                                      std::string_view export_name) {
    return core().marshal_load_module_export(module, export_name);
}
Result<ExportTable> CodeRuntime::load_module_exports(std::string_view path) {
    return core().load_module_exports(path);
}
void CodeRuntime::release_left_scope(const EnvRef& scope) {
    core().release_left_scope(scope);
}
// The outcome is moved into the core, and the caller must go on with the result returned here in
// its place. release_left_scope, by contrast, takes no outcome and returns nothing.
Result<Value> CodeRuntime::leave_scope(const EnvRef& scope, Result<Value> outcome) {
    return core().leave_scope(scope, std::move(outcome));
}

Result<ProgramRef> CodeRuntime::compile_script(std::string_view source,
                                               std::string_view source_name) {
    CompileOptions options;
    options.optimization = OptimizationOptions::for_level(1);
    options.validate = false;
    options.infer = true;
    // Read from the policy on each call, so the limit is that of the runtime this object stands
    // for.
    options.largest_text = core().policy().largest_text;
    return parse_program_with_compile_options_and_source_file(source, options, source_name);
}
Result<Value> CodeRuntime::with_current_program(const ProgramRef& program,
                                                FunctionRef<Result<Value>()> run) {
    // The guard needs a name: an unnamed temporary would be destroyed at the semicolon, before run
    // starts. As a local it lasts until run's result is made, whether that is a value or an error.
    CurrentProgramScope running(core(), program);
    return run();
}
// The statement is a plain pointer into a tree, so the caller must keep that tree alive during the
// call. The answer is a ControlFlow, where eval_expression gives a Value.
Result<ControlFlow> CodeRuntime::eval_statement(const ast::Stmt* statement, const EnvRef& scope) {
    return core().eval_statement(statement, scope);
}
Result<Value> CodeRuntime::eval_expression(const ast::Expr* expression, const EnvRef& scope) {
    return core().eval_expression(expression, scope);
}
Result<Value> CodeRuntime::eval_marshal_code_value_in_env(
    std::string_view source, const EnvRef& scope, bool wrap,
    FunctionRef<Result<Symbol>(const ast::Program&)> shape) {
    return core().eval_marshal_code_value_in_env(source, scope, wrap, shape);
}

} // namespace tevo::stdlib
