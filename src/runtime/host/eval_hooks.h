/*
 * Gives the evaluator its way into the runtime through the abstract EvalHooks interface, so that
 * evaluation code needs no access to the runtime's inner state. The object keeps no state of its
 * own besides a reference to that inner state, so whatever one call changes is seen by the next.
 */
#pragma once

// The runtime as the evaluator sees it (eval/eval_runtime.h).

#include "runtime/eval/eval_runtime.h"

namespace tevo {

struct RuntimeInner;

class RuntimeEvalHooks final : public EvalHooks {
public:
    explicit RuntimeEvalHooks(RuntimeInner& inner) : m_inner(inner) {}
    // The arguments are taken by rvalue reference and moved on, into the new task or into the
    // direct call; the caller must not use them afterwards.
    Result<Value> call_async_function(const Ref<FunctionValue>& function,
                                      CallArguments&& arguments) override;
    Result<Value> await_value(Value value) override;
    Result<Value> await_call_in_place(DynamicScope::Saved& denials,
                                      FunctionRef<Result<Value>()> run) override;
    Value spawn_block(const ast::BlockStatement* block, const EnvRef& scope) override;
    Value make_channel() override;
    Value make_cancellation_source() override;
    Result<Value> call_task_kind_method(const Value& receiver, std::string_view name,
                                        Positional arguments) override;
    bool may_catch() override;
    Result<void> eval_import(const ast::ImportDeclaration* declaration,
                             const EnvRef& scope) override;
    Result<ExportTable> load_module_exports(std::string_view path) override;
    Result<void> emit_stdout(std::string_view text) override;
    Result<void> emit_stderr(std::string_view text) override;
    void install_builtins(const EnvRef& scope) override;
    Value current_system_value() override;

private:
    // Not owned: the inner state must outlive these hooks.
    RuntimeInner& m_inner;
};

} // namespace tevo
