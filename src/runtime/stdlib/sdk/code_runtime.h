#pragma once

// What the modules that handle code itself ask of the runtime, beyond what
// every module may (NativeRuntime): compiling and running code, the scopes
// it runs in, dynamic-scope properties, rebuilding objects, and the trees'
// renderer and the scope resolver's walk. Only they include this header,
// so that the syntax tree and the passes stay out of every other module.
// An entry makes one from its call's runtime: `CodeRuntime
// runtime(call.runtime);`.

#include "common/function_ref.h"
#include "front/ast.h"
#include "passes/scope_resolver.h"
#include "passes/source_renderer.h"
#include "runtime/stdlib/sdk/native_runtime.h"
#include "runtime/value/control_flow.h"

#include <optional>

namespace tevo {
struct UserClassValue;
struct FieldSpec;
} // namespace tevo

namespace tevo::stdlib {

class CodeRuntime : public NativeRuntime {
public:
    explicit CodeRuntime(NativeRuntime& runtime) : NativeRuntime(runtime.core()) {}

    // ---- Errors raised at a place in code ----
    Value make_exception_object_with_code(std::string_view message, Symbol source_file,
                                          uint32_t line, Value code);

    // ---- Dynamic-scope properties ----
    void push_special_props_scope();
    void pop_special_props_scope();
    Value get_special_prop(std::string_view name) const;
    Value set_special_prop(std::string_view name, Value value);
    Value get_special_prop_at_level(size_t level, std::string_view name) const;
    Value set_special_prop_at_level(size_t level, std::string_view name, Value value);

    // ---- Objects, for the modules that rebuild them ----
    Result<void> object_store_slot(const Value& object, Symbol name, Value value, bool weak);
    const std::vector<const FieldSpec*>& collect_field_specs(const UserClassValue& klass);
    Result<Value> make_user_instance_without_build(const Value& klass, Named fields);
    Result<Value> marshal_bind_method(const Value& receiver, std::string_view name);
    Result<void> marshal_call_object_hook(const Value& object, std::string_view name);
    Result<void> marshal_set_object_field(const Value& object, std::string_view name, Value value,
                                          bool weak);

    // ---- Scopes and module exports ----
    // The scope of the innermost running script code, or null outside any.
    EnvRef innermost_caller_scope() const;
    EnvRef marshal_current_or_builtin_env();
    EnvRef marshal_child_env(const EnvRef& scope);
    void marshal_define_env(const EnvRef& scope, std::string_view name, Value value,
                            bool is_mutable);
    // What the scope chain binds the name to: the value, and whether the
    // binding is immutable.
    struct Binding {
        Value value;
        bool is_immutable;
    };
    std::optional<Binding> marshal_binding(const EnvRef& scope, std::string_view name);
    Result<Value> marshal_load_module_export(std::string_view module, std::string_view export_name);
    Result<ExportTable> load_module_exports(std::string_view path);
    void release_left_scope(const EnvRef& scope);
    Result<Value> leave_scope(const EnvRef& scope, Result<Value> outcome);

    // ---- Compiling and running code ----
    // A text compiled as code made at run time is: optimised at level 1,
    // not validated, types inferred, within the runtime's text limit.
    Result<ProgramRef> compile_script(std::string_view source, std::string_view source_name);
    // Runs `run` with `program` as the current tree (what closures made
    // there keep alive).
    Result<Value> with_current_program(const ProgramRef& program, FunctionRef<Result<Value>()> run);
    Result<ControlFlow> eval_statement(const ast::Stmt* statement, const EnvRef& scope);
    Result<Value> eval_expression(const ast::Expr* expression, const EnvRef& scope);
    // Compiles a code record's source (wrapped as `let __tevo_marshal_value
    // := {source}; __tevo_marshal_value;` when `wrap` is set), lets `shape`
    // refuse the tree or give the name it declares, runs it in `scope` and
    // gives that name's value.
    Result<Value>
    eval_marshal_code_value_in_env(std::string_view source, const EnvRef& scope, bool wrap,
                                   FunctionRef<Result<Symbol>(const ast::Program&)> shape);
};

} // namespace tevo::stdlib
