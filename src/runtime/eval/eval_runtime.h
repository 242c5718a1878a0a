#pragma once

// The evaluator as a layer of its own, above the object model and the
// executor and below tasks, the host and the modules. `EvalRuntime` is the
// part of a `Runtime` handle that evaluates trees, calls values and
// dispatches methods; `EvalState` is the part of the interpreter's state
// that it owns. What a script reaches beyond the evaluator (a task, an
// import, printed output, the built-ins and the system value) is the
// layers above's: it asks through `EvalHooks`, an interface it owns and
// the core implements, one virtual call where the script reaches one of
// them. The native library's functions, constructors and methods are
// reached through `NativeLibrary` (eval/native_library.h).
//
// The evaluator never makes a handle of its own: every EvalRuntime it
// holds is the base of a `Runtime`, which lets the layers above that it
// calls (the native library, the hooks) take it back as one.

#include "common/function_ref.h"
#include "common/result.h"
#include "common/text_limits.h"
#include "front/ast.h"
#include "passes/optimization_options.h"
#include "runtime/collection/method_sites.h"
#include "runtime/eval/function_nesting.h"
#include "runtime/eval/lowered/lowered.h"
#include "runtime/eval/native_library.h"
#include "runtime/executor/dynamic_scope.h"
#include "runtime/object/object_runtime.h"
#include "runtime/regex/regex_cache.h"
#include "runtime/value/call_arguments.h"
#include "runtime/value/control_flow.h"
#include "runtime/value/environment.h"
#include "runtime/value/name_keys.h"
#include "runtime/value/value.h"

#include <absl/container/flat_hash_map.h>
#include <absl/container/flat_hash_set.h>
#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tevo {

struct FunctionValue;
struct LvalueRef;
struct IteratorState;
struct MethodValue;
struct UserClassValue;
class CompiledRegex;
namespace collection {
class ScriptCalls;
}

struct RuntimePolicy {
    std::set<std::string> denied_capabilities;
    std::set<std::string> denied_modules;
    uint32_t debug_level = 0;
    // The largest text one operation builds (common/text_limits.h).
    size_t largest_text = kDefaultLargestText;
    // The deepest XML tree std/xml serialises or searches.
    size_t deepest_xml = 100000;
};

// What a scope chain binds a name to, as std/marshal reads it.
struct MarshalBinding {
    Value value;
    bool is_immutable;
};

class EvalHooks {
public:
    // ---- Tasks ----
    // A call of an async function: a task that starts when it is first
    // polled, or, inside that function's own body run in place, the body
    // run synchronously.
    virtual Result<Value> call_async_function(const Ref<FunctionValue>& function,
                                              CallArguments&& arguments) = 0;
    virtual Result<Value> await_value(Value value) = 0;
    // An await of an async function's call that the await itself makes,
    // the call's task never made: `run` runs the function's body as a plain
    // call where the await would run the task, under `denials` (those in
    // force where the call was made), and the await gives what it would.
    virtual Result<Value> await_call_in_place(DynamicScope::Saved& denials,
                                              FunctionRef<Result<Value>()> run) = 0;
    virtual Value spawn_block(const ast::BlockStatement* block, const EnvRef& scope) = 0;
    virtual Value make_channel() = 0;
    virtual Value make_cancellation_source() = 0;
    // A method of a Task, Channel, CancellationSource or CancellationToken.
    virtual Result<Value> call_task_kind_method(const Value& receiver, std::string_view name,
                                                Positional arguments) = 0;
    // Whether the code running now may catch an error (a task body being
    // unwound stops catching after a while).
    virtual bool may_catch() = 0;

    // ---- Modules ----
    virtual Result<void> eval_import(const ast::ImportDeclaration* declaration,
                                     const EnvRef& scope) = 0;
    // The exports of the module at an import path.
    virtual Result<ExportTable> load_module_exports(std::string_view path) = 0;

    // ---- Output, built-ins, the system ----
    virtual Result<void> emit_stdout(std::string_view text) = 0;
    virtual Result<void> emit_stderr(std::string_view text) = 0;
    virtual void install_builtins(const EnvRef& scope) = 0;
    virtual Value current_system_value() = 0;

protected:
    ~EvalHooks() = default;
};

// Each layer's state is a base, the lowest first.
struct EvalState : ObjectState {
    EvalState(CleanupHooks& cleanup, ObjectHooks& objects, EvalHooks& hooks,
              const NativeLibrary& library, collection::ScriptCalls& collections)
        : ObjectState(cleanup, objects, library), eval_hooks(hooks), native_library(library),
          collection_calls(collections) {}

    EvalHooks& eval_hooks;
    const NativeLibrary& native_library;
    // The runtime as the collection methods call back into it.
    collection::ScriptCalls& collection_calls;
    RuntimePolicy policy;
    CompileOptions compile_options;

    // Compiled regular expressions by pattern and flags, the recently used ones.
    RegexCache regexp_cache;

    DynamicScope special_props;

    std::vector<lowered::CallerScopeEntry> current_envs;
    ProgramRef current_program;

    // Classes composed by `new C with T` per class and traits, for the
    // runtime's life.
    absl::flat_hash_map<std::string, Ref<UserClassValue>> per_object_trait_classes;

    FunctionNesting functions;
    lowered::LoweredBodies lowered_bodies;
    collection::MethodSiteCache collection_method_calls;
    NameKeys name_keys;
};

class EvalRuntime : public ObjectRuntime {
public:
    // The evaluator's state, for its own implementation.
    EvalState& eval_state() const { return static_cast<EvalState&>(*m_state); }
    EvalHooks& eval_hooks() const { return eval_state().eval_hooks; }
    // The native modules, as the evaluator reaches them.
    const NativeLibrary& native_library() const { return eval_state().native_library; }
    // The runtime as the collection methods call back into it.
    collection::ScriptCalls& collection_calls() const { return eval_state().collection_calls; }
    const CompileOptions& compile_options() const { return eval_state().compile_options; }
    uint32_t debug_level() const { return eval_state().policy.debug_level; }

    // ---- Dynamic-scope properties ----
    void push_special_props_scope();
    void pop_special_props_scope();
    Value get_special_prop(std::string_view name) const;
    Value set_special_prop(std::string_view name, Value value);
    Value get_special_prop_at_level(size_t level, std::string_view name) const;
    Value set_special_prop_at_level(size_t level, std::string_view name, Value value);
    // Calls the value as if from code running in `scope`.
    Result<Value> with_current_env(const EnvRef& scope, Value callee, CallArguments arguments);

    // ---- Expressions ----
    Result<Value> eval_expression(const ast::Expr* expression, const EnvRef& scope);
    // The forms eval_expression leaves out of its own frame.
    Result<Value> eval_other_expression(const ast::Expr* expression, const EnvRef& scope);
    // The text a key of a dict literal, access or store names; the key of
    // a long name is made once per runtime.
    Result<KeyText> eval_dict_key(const ast::DictKey& key, const EnvRef& scope);
    // The key a name or a string literal writes, and the key a computed
    // value names: a String's own text, shared, or the value rendered.
    KeyText written_dict_key(const ast::DictKey& key);
    Result<KeyText> computed_dict_key(Value value);
    Result<Value> eval_optional_expr(const ast::Expr* expression, const EnvRef& scope);
    Result<std::vector<Value>> eval_arguments(ast::List<ast::Expr*> expressions,
                                              const EnvRef& scope);
    Result<CallArguments> eval_call_arguments(ast::List<ast::CallArgument> arguments,
                                              const EnvRef& scope);
    Result<std::vector<Value>> eval_collection_elements(ast::List<ast::Expr*> elements,
                                                        std::optional<uint64_t> capacity_hint,
                                                        const EnvRef& scope, Kind kind);
    Result<std::string> render_template_parts(ast::List<ast::TemplatePart> parts,
                                              const EnvRef& scope);
    Result<std::string> member_name_operand(const ast::Expr* operand, const EnvRef& scope);
    Result<Value> eval_unary(const ast::Unary* node, const EnvRef& scope);
    Result<Value> eval_binary(const ast::Binary* node, const EnvRef& scope);
    Result<Value> eval_shift(BinaryOp op, const Value& left, const Value& right);
    Result<Value> eval_bitwise(BinaryOp op, const Value& left, const Value& right);
    Result<Value> concat_values(const Value& left, const Value& right);
    Result<Value> eval_default_operator(const Value& left, const Value& right);
    // Appends the entries of `defaults` (a Dict or PairList) whose keys are
    // not excluded to a PairList being built.
    using PairEntries = std::vector<std::pair<std::string, Value>>;
    Result<void> append_pairlist_defaults(PairEntries& pairs,
                                          const absl::flat_hash_set<std::string>& excluded,
                                          const Value& defaults);

    // ---- Indexing, slicing, iteration ----
    Result<Value> eval_index(const Value& container, const Value& index);
    Result<Value> eval_slice(const Value& container, const Value& start, const Value& end);
    Result<Value> eval_dict_access(const Value& container, std::string_view key);
    Result<std::vector<Value>> iterable_items(const Value& value);
    Result<Value> iterator_next(IteratorState& state);

    // ---- Assignment ----
    Result<Value> assign(const ast::Assignment* node, Value right, const EnvRef& scope);
    Result<Value> assign_lvalue(const ast::Expr* target, Value value, bool weak,
                                const EnvRef& scope);
    Result<Value> update_lvalue(const ast::Expr* target, double step, const EnvRef& scope);
    // `++`/`--` with the value before the update too (the postfix result),
    // both from one evaluation of the target.
    struct LvalueUpdate {
        Value old_value;
        Value new_value;
    };
    Result<LvalueUpdate> update_lvalue_with_old(const ast::Expr* target, double step,
                                                const EnvRef& scope);
    Result<Value> assign_reference(const LvalueRef& ref, Value value);
    Result<Value> assign_index_target(const ast::Expr* collection, const ast::Expr* index,
                                      Value value, bool weak, const EnvRef& scope);
    Result<Value> assign_slice_target(const ast::Expr* collection, const ast::Expr* start,
                                      const ast::Expr* end, Value value, const EnvRef& scope);
    Result<Value> assign_dict_target(const ast::Expr* container, const ast::DictKey& key,
                                     Value value, bool weak, const EnvRef& scope);
    Result<Value> assign_path_target(const ast::Binary* path_expression, std::string_view assign_op,
                                     Value value, bool weak, const EnvRef& scope);
    // Ranges of element and slice stores on texts (in characters) and byte
    // strings (in bytes): start <= end <= length.
    struct PositionRange {
        size_t start;
        size_t end;
    };
    Result<PositionRange> string_index_range(const Value& text, const Value& index);
    Result<PositionRange> binary_index_range(size_t length, const Value& index);
    Result<PositionRange> string_slice_range(const Value& text, const Value& start,
                                             const Value& count);
    Result<PositionRange> binary_slice_range(size_t length, const Value& start, const Value& count);

    // ---- Regular expressions ----
    Result<std::shared_ptr<const CompiledRegex>> compile_regex(std::string_view pattern,
                                                               std::string_view flags);
    Result<Value> eval_regex_match(std::string_view subject, const Value& pattern);
    struct RegexOperand {
        std::string pattern;
        std::string flags;
    };
    Result<RegexOperand> coerce_regex_operand(const Value& value);
    // The right side of `~=`: `pattern -> replacement`, with the pattern
    // evaluated and coerced.
    struct ReplacementOperand {
        const ast::Binary* arrow;
        RegexOperand pattern;
    };
    Result<ReplacementOperand> eval_replacement_operand(const ast::Expr* right,
                                                        const EnvRef& scope);
    Result<Value> apply_regex_replacement(const Value& current, const ast::Expr* right,
                                          const EnvRef& scope);

    // ---- Paths ----
    Result<Value> eval_path_operator(const ast::Binary* node, const EnvRef& scope);
    Result<Value> eval_path_ref(const ast::Expr* expression, const EnvRef& scope);
    Result<Value> eval_path_update(const ast::Expr* expression, const EnvRef& scope, bool prefix,
                                   double delta);
    Result<Value> resolve_path_operand(const Value& operand);
    // The value a `~=` hands a path target: [pattern, fn (m) -> replacement].
    Result<Value> build_path_regex_payload(const ast::Expr* right, const EnvRef& scope);

    // ---- Statements ----
    Result<ControlFlow> eval_statements(ast::List<ast::Stmt*> statements, const EnvRef& scope);
    Result<ControlFlow> eval_block(const ast::BlockStatement* block, const EnvRef& scope);
    Result<ControlFlow> eval_for_statement(const ast::ForStatement* loop, const EnvRef& scope);
    Result<ControlFlow> eval_statement(const ast::Stmt* statement, const EnvRef& scope);
    Result<ControlFlow> eval_switch_statement(const ast::SwitchStatement* statement,
                                              const EnvRef& scope);
    Result<ControlFlow> eval_try_statement(const ast::TryStatement* statement, const EnvRef& scope);
    Result<void> eval_variable_unpack_declaration(const ast::VariableUnpackDeclaration* declaration,
                                                  const EnvRef& scope);
    Result<Value> eval_do_expression(const ast::BlockStatement* block, const EnvRef& scope);

    // ---- Calls ----
    Result<Value> call_value(Value callee, CallArguments arguments);
    Result<Value> call_function(const Ref<FunctionValue>& function, CallArguments arguments);
    Result<Value> call_function_body(const Ref<FunctionValue>& function, CallArguments arguments);
    // The same with the defining scope and the running method given apart
    // from the function record (a method invocation runs its method's
    // function under a fresh method scope). An async body that falls off
    // its end gives Null unchecked: `check_fallthrough` false.
    Result<Value> run_function_body(const FunctionValue& function, const EnvRef& defining_scope,
                                    const Ref<MethodValue>& method, CallArguments arguments,
                                    bool check_fallthrough = true);
    Result<void> bind_function_params(const FunctionValue& function, const EnvRef& call_scope,
                                      CallArguments arguments);
    Value make_function_from_decl(const ast::FunctionDeclaration* declaration, const EnvRef& scope);
    Value make_closure(const ast::Expr* node, const EnvRef& scope);
    // The tree being evaluated, so that values that outlive the call (closures,
    // Refs) can keep it alive.
    const ProgramRef& current_program() const { return eval_state().current_program; }
    void set_current_program(ProgramRef program) {
        eval_state().current_program = std::move(program);
    }

    // ---- Method dispatch ----
    Result<Value> call_method_named(Value receiver, std::string_view name, CallArguments arguments);
    Result<Value> call_method(Value receiver, MethodName name, CallArguments arguments);
    // The same on a receiver that a mutating collection method changes in
    // place.
    Result<Value> call_method_in_place(Value& receiver, MethodName name, CallArguments arguments);
    // The same at a call site (a node of the call) with positional
    // arguments, for a receiver that is a changeable collection or a shared
    // cell holding one: the method the site met last for the receiver's
    // kind runs without the dispatch over kinds and names. Nothing, with
    // receiver and arguments untouched, for any other receiver or a name
    // the kind lacks: call_method_in_place answers those.
    std::optional<Result<Value>> call_collection_method_at(const void* site, Value& receiver,
                                                           MethodName name,
                                                           std::span<Value> arguments);
    // A method of an object that its base value answers (ObjectHooks).
    // The arguments are left as the method leaves them.
    Result<Value> call_object_base_method(const Value& object, MethodName name,
                                          CallArguments&& arguments);
    Result<CallArguments> deref_alias_method_args(CallArguments arguments);
    Result<CallArguments> preserve_shared_method_args(CallArguments arguments);
    Result<Value> call_iterator_method(IteratorState& state, std::string_view name,
                                       size_t positional_count);
    Result<Value> invoke_method_expression(const ast::Expr* receiver, Symbol name,
                                           ast::List<ast::CallArgument> arguments,
                                           const EnvRef& scope);

    // ---- Super calls ----
    Result<Value> eval_super_call(Positional positional, const EnvRef& scope);

    // ---- Classes, traits, construction ----
    Result<Value> make_user_class_from_decl(const ast::ClassDeclaration* declaration,
                                            const EnvRef& scope);
    Result<void> install_method_decl(absl::flat_hash_map<Symbol, Ref<MethodValue>>& table,
                                     const ast::MethodDeclaration* declaration,
                                     const EnvRef& scope);
    Ref<MethodValue> make_method_from_decl(const ast::MethodDeclaration* declaration,
                                           const EnvRef& scope);
    Value make_trait_from_decl(const ast::TraitDeclaration* declaration, const EnvRef& scope);
    Result<Value> per_object_trait_class(const Value& klass, ast::List<Symbol> traits,
                                         const EnvRef& scope);
    Result<Value> eval_new_expression(const ast::Unary* node, const EnvRef& scope);
    Result<Value> construct_builtin_class(std::string_view name, CallArguments arguments);
    Result<Value> construct_user_class_inner(const Value& klass, CallArguments arguments,
                                             bool run_build);
    Result<Value> make_user_instance_without_build(const Value& klass, Named fields);

    // ---- Member reads ----
    // A member read `value.name`: an object's field, bound method or nested
    // class, a class's own method or nested class; other values answer the
    // method of that name called without arguments.
    Result<Value> eval_member_access(Value value, Symbol name);

    // ---- Try expressions ----
    Result<Value> eval_try_expression(const ast::TryExpression* expression, const EnvRef& scope);

    // ---- Do blocks, function nesting, statement boundaries ----
    Result<std::optional<Value>> eval_statement_value_in_do(const ast::Stmt* statement,
                                                            const EnvRef& scope);
    // A `return` that ran inside a do-expression and is still to end its
    // function: the Return outcome to take at this statement boundary.
    std::optional<Value> take_pending_do_return();
    bool has_pending_do_return() const;
    void drop_pending_do_return();

    // ---- Marshal hooks: what std/marshal needs of scopes, code and objects ----
    // The scope of the innermost plain call being evaluated, or a fresh
    // scope holding only the built-ins when no script code runs.
    EnvRef marshal_current_or_builtin_env();
    EnvRef marshal_child_env(const EnvRef& scope);
    // Binds the name in the scope itself (not weak), replacing a binding of
    // it there.
    void marshal_define_env(const EnvRef& scope, std::string_view name, Value value,
                            bool is_mutable);
    // The nearest binding of the name from the scope outwards.
    std::optional<MarshalBinding> marshal_binding(const EnvRef& scope, std::string_view name);
    Result<Value> marshal_load_module_export(std::string_view module, std::string_view export_name);
    // Compiles the source of a code record (wrapped as
    // `let __tevo_marshal_value := {source}; __tevo_marshal_value;` when
    // `wrap` is set), lets `shape` refuse the tree before any of it runs or
    // give the name it declares, runs it directly in `scope` and gives the
    // value of that name (of `__tevo_marshal_value` when wrapped) from
    // there outwards.
    Result<Value>
    eval_marshal_code_value_in_env(std::string_view source, const EnvRef& scope, bool wrap,
                                   FunctionRef<Result<Symbol>(const ast::Program&)> shape);
    // Calls the object's method `name` without arguments when it has one.
    Result<void> marshal_call_object_hook(const Value& object, std::string_view name);
    // Stores a slot without any constructor: a declared field with its type
    // check and weak flag, or an undeclared slot.
    Result<void> marshal_set_object_field(const Value& object, std::string_view name, Value value,
                                          bool weak);

protected:
    explicit EvalRuntime(std::shared_ptr<EvalState> state) : ObjectRuntime(std::move(state)) {}
};

} // namespace tevo
