#pragma once

// One interpreter. `Runtime` is a cheap handle to the state of one
// interpreter; the evaluator, the object model, the host and every library
// module are written as its methods. Everything runs on the thread that
// built the runtime.

#include <absl/container/flat_hash_set.h>
#include <filesystem>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"
#include "front/ast.h"
#include "passes/optimization_options.h"
#include "runtime/control_flow.h"
#include "runtime/environment.h"
#include "runtime/value.h"

namespace tevo {

struct RuntimeInner;
struct FunctionValue;
struct LvalueRef;
struct IteratorState;
struct MethodValue;
struct ObjectValue;
struct UserClassValue;
class CompiledRegex;

struct RuntimePolicy {
    std::set<std::string> denied_capabilities;
    std::set<std::string> denied_modules;
    uint32_t debug_level = 0;
};

struct ExecutionOutput {
    std::string stdout_text;
    std::string stderr_text;
};

struct NamedArgument {
    std::string name;
    Value value;
};

using Positional = std::vector<Value>;
using Named = std::vector<NamedArgument>;

struct CallArguments {
    Positional positional;
    Named named;
};

class Runtime {
public:
    static Runtime with_policy(std::vector<std::filesystem::path> module_roots, RuntimePolicy policy);

    RuntimeInner& inner() const { return *m_inner; }
    const CompileOptions& compile_options() const;
    uint32_t debug_level() const;

    // ---- Script runs, builtins, output (host) ----
    Result<ExecutionOutput> run_script_file(const std::filesystem::path& path);
    Result<ExecutionOutput> run_script_file_with_args(const std::filesystem::path& path,
                                                      const std::vector<std::string>& args);
    Result<ExecutionOutput> run_script_source_with_args_and_source_file_inner(
        std::string_view source, const std::vector<std::string>& args, std::optional<std::string> source_file);
    void reset_top_level_execution_state();
    Result<void> emit_semantic_warnings(const ast::Program& program);
    Result<void> call_main_if_present(const EnvRef& global, const std::vector<std::string>& args);
    void install_builtins(const EnvRef& scope);
    Value current_system_value();
    void define_file_const(const EnvRef& scope, std::optional<std::string_view> source_file, bool absolute);
    Result<void> emit_stdout(std::string_view text);
    Result<void> emit_stderr(std::string_view text);
    const ExecutionOutput& output() const;

    // ---- Capabilities and dynamic-scope properties ----
    bool is_denied(std::string_view capability);
    Result<void> assert_capability(std::string_view capability, std::string_view message);
    void push_special_props_scope();
    void pop_special_props_scope();
    Value get_special_prop(std::string_view name) const;
    Value set_special_prop(std::string_view name, Value value);
    Value get_special_prop_at_level(size_t level, std::string_view name) const;
    Value set_special_prop_at_level(size_t level, std::string_view name, Value value);
    Result<void> warn_blocking_operation(std::string_view operation);
    Result<Value> with_current_env(const EnvRef& scope, Value callee, CallArguments arguments);

    // ---- Values ----
    Result<Value> deref_value(Value value);
    Result<Value> normalize_value(Value value);
    std::string typeof_name(const Value& value);
    Result<bool> value_is_truthy(const Value& value);
    Result<double> value_to_number(const Value& value);
    Result<std::string> render_value(const Value& value);
    Result<std::string> value_to_operator_string(const Value& value);
    Result<bool> value_is_nullish_inner(const Value& value, int depth);

    // ---- Expressions ----
    Result<Value> eval_expression(const ast::Expr* expression, const EnvRef& scope);
    Result<std::string> eval_dict_key(const ast::DictKey& key, const EnvRef& scope);
    Result<Value> eval_optional_expr(const ast::Expr* expression, const EnvRef& scope);
    Result<std::vector<Value>> eval_arguments(ast::List<ast::Expr*> expressions, const EnvRef& scope);
    Result<CallArguments> eval_call_arguments(ast::List<ast::CallArgument> arguments, const EnvRef& scope);
    Result<std::vector<Value>> eval_collection_elements(ast::List<ast::Expr*> elements,
                                                        std::optional<uint64_t> capacity_hint,
                                                        const EnvRef& scope, Kind kind);
    Result<std::string> render_template_parts(ast::List<ast::TemplatePart> parts, const EnvRef& scope);
    Result<std::string> member_name_operand(const ast::Expr* operand, const EnvRef& scope);
    Result<Value> eval_unary(const ast::Unary* node, const EnvRef& scope);
    Result<Value> eval_binary(const ast::Binary* node, const EnvRef& scope);
    Result<Value> eval_shift(std::string_view op, const Value& left, const Value& right);
    Result<Value> eval_bitwise(char op, const Value& left, const Value& right);
    Result<Value> concat_values(const Value& left, const Value& right);
    Result<Value> eval_default_operator(const Value& left, const Value& right);
    // Appends the entries of `defaults` (a Dict or PairList) whose keys are
    // not excluded to a PairList being built.
    using PairEntries = std::vector<std::pair<std::string, Value>>;
    Result<void> append_pairlist_defaults(PairEntries& pairs, const absl::flat_hash_set<std::string>& excluded,
                                          const Value& defaults);

    // ---- Indexing, slicing, iteration ----
    Result<Value> eval_index(const Value& container, const Value& index);
    Result<Value> eval_slice(const Value& container, const Value& start, const Value& end);
    Result<Value> eval_dict_access(const Value& container, std::string_view key);
    Result<std::vector<Value>> iterable_items(const Value& value);
    Result<Value> iterator_next(IteratorState& state);

    // ---- Assignment ----
    Result<Value> assign(const ast::Assignment* node, Value right, const EnvRef& scope);
    Result<Value> assign_lvalue(const ast::Expr* target, Value value, bool weak, const EnvRef& scope);
    Result<Value> update_lvalue(const ast::Expr* target, double step, const EnvRef& scope);
    // `++`/`--` with the value before the update too (the postfix result),
    // both from one evaluation of the target.
    struct LvalueUpdate {
        Value old_value;
        Value new_value;
    };
    Result<LvalueUpdate> update_lvalue_with_old(const ast::Expr* target, double step, const EnvRef& scope);
    Result<Value> assign_reference(const LvalueRef& ref, Value value);
    Result<Value> assign_index_target(const ast::Expr* collection, const ast::Expr* index, Value value, bool weak,
                                      const EnvRef& scope);
    Result<Value> assign_slice_target(const ast::Expr* collection, const ast::Expr* start, const ast::Expr* end,
                                      Value value, const EnvRef& scope);
    Result<Value> assign_dict_target(const ast::Expr* container, const ast::DictKey& key, Value value, bool weak,
                                     const EnvRef& scope);
    Result<Value> assign_path_target(std::string_view path_op, const ast::Expr* data, const ast::Expr* path,
                                     std::string_view assign_op, Value value, bool weak, const EnvRef& scope);
    // Ranges of element and slice stores on texts (in characters) and byte
    // strings (in bytes): start <= end <= length.
    struct PositionRange {
        size_t start;
        size_t end;
    };
    Result<PositionRange> string_index_range(const Value& text, const Value& index);
    Result<PositionRange> binary_index_range(size_t length, const Value& index);
    Result<PositionRange> string_slice_range(const Value& text, const Value& start, const Value& count);
    Result<PositionRange> binary_slice_range(size_t length, const Value& start, const Value& count);

    // ---- Regular expressions ----
    Result<std::shared_ptr<const CompiledRegex>> compile_regex(std::string_view pattern, std::string_view flags);
    Result<Value> eval_regex_match(std::string_view subject, const Value& pattern);
    struct RegexOperand {
        std::string pattern;
        std::string flags;
    };
    Result<RegexOperand> coerce_regex_operand(const Value& value);
    Result<Value> apply_regex_replacement(const Value& current, const ast::Expr* right, const EnvRef& scope);

    // ---- Paths ----
    Result<Value> eval_path_operator(const ast::Binary* node, const EnvRef& scope);
    Result<Value> eval_path_ref(const ast::Expr* expression, const EnvRef& scope);
    Result<Value> eval_path_update(const ast::Expr* expression, const EnvRef& scope, bool prefix, double delta);
    Result<Value> resolve_path_operand(const Value& operand);

    // ---- Statements ----
    Result<ControlFlow> eval_statements(ast::List<ast::Stmt*> statements, const EnvRef& scope);
    Result<ControlFlow> eval_block(const ast::BlockStatement* block, const EnvRef& scope);
    Result<ControlFlow> eval_statement(const ast::Stmt* statement, const EnvRef& scope);
    Result<ControlFlow> eval_switch_statement(const ast::SwitchStatement* statement, const EnvRef& scope);
    Result<ControlFlow> eval_try_statement(const ast::TryStatement* statement, const EnvRef& scope);
    Result<void> eval_variable_unpack_declaration(const ast::VariableUnpackDeclaration* declaration,
                                                  const EnvRef& scope);
    Result<Value> eval_do_expression(const ast::BlockStatement* block, const EnvRef& scope);

    // ---- Calls ----
    Result<Value> call_value(Value callee, CallArguments arguments);
    Result<Value> call_function(const Ref<FunctionValue>& function, CallArguments arguments);
    Result<Value> call_function_body(const Ref<FunctionValue>& function, CallArguments arguments);
    Result<void> bind_function_params(const FunctionValue& function, const EnvRef& call_scope,
                                      CallArguments arguments);
    Result<Value> call_ref(const LvalueRef& target, CallArguments arguments);
    Result<void> assert_return_type(Symbol declared_type, Symbol function_name, const Value& result);
    Result<void> assert_declared_type(Symbol declared_type, const Value& value, std::string_view label);
    bool value_matches_declared_type(std::string_view type_name, const Value& value);
    Value make_function_from_decl(const ast::FunctionDeclaration* declaration, const EnvRef& scope);
    Value make_closure(const ast::Expr* node, const EnvRef& scope);
    // The tree being evaluated, so that values that outlive the call (closures,
    // Refs) can keep it alive.
    const ProgramRef& current_program() const;
    void set_current_program(ProgramRef program);

    // ---- Object model and exceptions (completed by the object model) ----
    Result<Value> call_method_named(Value receiver, std::string_view name, CallArguments arguments);
    Result<Value> invoke_method_expression(const ast::Expr* receiver, Symbol name, ast::List<ast::CallArgument> arguments,
                                           const EnvRef& scope);
    bool object_has_method(const ObjectValue& object, std::string_view name);
    Ref<MethodValue> find_method(const UserClassValue& klass, Symbol name);
    Result<Value> marshal_bind_method(const Value& receiver, std::string_view name);
    Result<void> object_store_slot(const Value& object, Symbol name, Value value, bool weak);
    Result<Value> assign_reference_with_weak_write(const LvalueRef& ref, Value value, bool weak);
    Result<Value> call_object_method(const Value& object, std::string_view name, CallArguments arguments);
    std::string store_thrown_value(Value value);
    std::optional<Value> lookup_thrown_value(const std::optional<std::string>& key);
    void annotate_exception_metadata(const Value& value, Symbol source_file, uint32_t line);
    Value make_exception_object_with_code(std::string_view message, Symbol source_file, uint32_t line, Value code);
    bool class_matches(const UserClassValue& klass);
    // The class tests behind instanceof, does and can, and membership in an
    // object derived from a built-in collection.
    bool value_instanceof(const Value& value, const Value& klass);
    bool value_does_trait(const Value& value, const Value& trait);
    bool value_can_method(const Value& value, std::string_view method_name);
    bool object_builtin_collection_contains(const ObjectValue& object, const Value& element);
    Result<void> cleanup_scope_preserving(const EnvRef& scope, const std::vector<Value>& preserved);
    Result<Value> eval_new_expression(const ast::Unary* node, const EnvRef& scope);
    Result<Value> construct_builtin_class(std::string_view name, CallArguments arguments);
    Result<Value> construct_user_class_inner(const Value& klass, CallArguments arguments, bool run_build);

    // ---- Modules and natives (completed by the module issue) ----
    Result<void> eval_import(const ast::ImportDeclaration* declaration, const EnvRef& scope);
    Result<Value> call_native_function(std::string_view name, CallArguments arguments);

private:
    explicit Runtime(std::shared_ptr<RuntimeInner> inner) : m_inner(std::move(inner)) {}
    std::shared_ptr<RuntimeInner> m_inner;
};

} // namespace tevo
