/*
 * Connects the evaluator to the runtime: calls, awaits, tasks, channels, imports and output all
 * pass through here. Most methods only make a handle from the stored inner state and forward. Two
 * decide something themselves: call_async_function chooses between a new task and a direct call,
 * and call_task_kind_method picks the runtime method by the receiver's kind.
 */
#include "runtime/host/eval_hooks.h"

#include "runtime/runtime_inner.h"
#include "runtime/value/function.h"

#include <algorithm>

namespace tevo {

Result<Value> RuntimeEvalHooks::call_async_function(const Ref<FunctionValue>& function,
                                                    CallArguments&& arguments) {
    Runtime runtime = Runtime::unowned(m_inner);
    // Inside its own body run in place, an async function is called
    // synchronously; anywhere else the call is a task that starts when it
    // is first polled.
    const auto& running = m_inner.tasks.async_body_stack;
    // Compares function objects by address and searches the whole stack, not just its top. With f
    // and then g on the stack, a call to f from g runs at once, while a call to some h becomes a
    // task.
    if (std::find(running.begin(), running.end(), function.get()) == running.end())
        return runtime.make_async_call_task(function, std::move(arguments));
    // The body runs before this returns, so its errors come back from the call itself and not
    // through a task.
    return runtime.call_function_body(function, std::move(arguments));
}

Result<Value> RuntimeEvalHooks::await_value(Value value) {
    return Runtime::unowned(m_inner).await_value(std::move(value));
}

Result<Value> RuntimeEvalHooks::await_call_in_place(DynamicScope::Saved& denials,
                                                    FunctionRef<Result<Value>()> run) {
    return Runtime::unowned(m_inner).await_call_in_place(denials, run);
}

Value RuntimeEvalHooks::spawn_block(const ast::BlockStatement* block, const EnvRef& scope) {
    // The block comes as a bare pointer into the syntax tree; a TaskState keeps the program that
    // owns its block in `program`, since the task can outlive this call.
    return Runtime::unowned(m_inner).spawn_block(block, scope);
}

Value RuntimeEvalHooks::make_channel() {
    return Runtime::unowned(m_inner).make_channel();
}

Value RuntimeEvalHooks::make_cancellation_source() {
    return Runtime::unowned(m_inner).make_cancellation_source();
}

Result<Value> RuntimeEvalHooks::call_task_kind_method(const Value& receiver, std::string_view name,
                                                      Positional arguments) {
    Runtime runtime = Runtime::unowned(m_inner);
    switch (receiver.kind()) {
    case Kind::Task: return runtime.call_task_method(receiver, name, std::move(arguments));
    case Kind::Channel: return runtime.call_channel_method(receiver, name, std::move(arguments));
    case Kind::CancellationSource:
        return runtime.call_cancellation_source_method(receiver, name, std::move(arguments));
    // Every kind not listed above is treated as a cancellation token, so callers must pass only
    // the four task kinds. A new kind needs a case of its own, or it would end up here.
    default: return runtime.call_cancellation_token_method(receiver, name, std::move(arguments));
    }
}

bool RuntimeEvalHooks::may_catch() {
    // Asks the task state directly; no runtime handle is needed for this.
    return m_inner.tasks.may_catch();
}

Result<void> RuntimeEvalHooks::eval_import(const ast::ImportDeclaration* declaration,
                                           const EnvRef& scope) {
    return Runtime::unowned(m_inner).eval_import(declaration, scope);
}

Result<ExportTable> RuntimeEvalHooks::load_module_exports(std::string_view path) {
    return Runtime::unowned(m_inner).load_module_exports(path);
}

Result<void> RuntimeEvalHooks::emit_stdout(std::string_view text) {
    return Runtime::unowned(m_inner).emit_stdout(text);
}

Result<void> RuntimeEvalHooks::emit_stderr(std::string_view text) {
    return Runtime::unowned(m_inner).emit_stderr(text);
}

void RuntimeEvalHooks::install_builtins(const EnvRef& scope) {
    Runtime::unowned(m_inner).install_builtins(scope);
}

Value RuntimeEvalHooks::current_system_value() {
    return Runtime::unowned(m_inner).current_system_value();
}

} // namespace tevo
