/*
 * Lets the core's executor run operations written against the module interfaces. The two task
 * functions wrap a module's operation in an adapter derived from the matching core interface, and
 * the adapter owns it from then on. Calls from the executor go through the adapter to the module,
 * while PollWaits carries the module's wait requests back to the core's object.
 */
#include "runtime/stdlib/sdk/native_operations.h"

#include "runtime/runtime.h"
#include "runtime/tasks/native_operation.h"

namespace tevo::stdlib {

namespace {

// The executor runs the core's operations; these carry a module's. (Inside
// them the unqualified names are the core's.)
class ModuleNativeOperation final : public tevo::NativeOperation {
public:
    explicit ModuleNativeOperation(std::unique_ptr<stdlib::NativeOperation> operation)
        : m_operation(std::move(operation)) {}
    // No runtime is passed on, since this part runs on a pool thread.
    void run_blocking(const std::atomic<bool>& cancel) override {
        m_operation->run_blocking(cancel);
    }
    Result<TaskOutcome> finish(TaskRuntime& runtime) override {
        // This view lives on the stack for one call, so an operation that needs the runtime later
        // must not keep a reference to it.
        NativeRuntime native_runtime(Runtime::of(runtime));
        return m_operation->finish(native_runtime);
    }

private:
    std::unique_ptr<stdlib::NativeOperation> m_operation;
};

class ModulePolledOperation final : public tevo::PolledOperation {
public:
    explicit ModulePolledOperation(std::unique_ptr<stdlib::PolledOperation> operation)
        : m_operation(std::move(operation)) {}
    Result<std::optional<TaskOutcome>> poll(TaskRuntime& runtime, tevo::PollWaits& waits,
                                            const std::atomic<bool>& cancel) override {
        NativeRuntime native_runtime(Runtime::of(runtime));
        // Wraps the executor's waits by reference for this poll alone; the operation has to state
        // what it waits for before it returns.
        stdlib::PollWaits module_waits(waits);
        return m_operation->poll(native_runtime, module_waits, cancel);
    }
    // Gets no runtime either, so the operation must let go using only what it holds itself.
    void let_go() override { m_operation->let_go(); }

private:
    std::unique_ptr<stdlib::PolledOperation> m_operation;
};

} // namespace

const WakeBellRef& PollWaits::bell() {
    return m_waits.bell();
}
void PollWaits::watch(int fd, short events) {
    m_waits.watch(fd, events);
}
void PollWaits::wake_at(TaskClock::time_point when) {
    m_waits.wake_at(when);
}
void PollWaits::run_blocking(std::function<void()> work) {
    m_waits.run_blocking(std::move(work));
}

Value task_native_async(NativeRuntime& runtime, std::unique_ptr<NativeOperation> operation,
                        CancelRequest cancel) {
    return runtime.core().task_native_async(
        std::make_unique<ModuleNativeOperation>(std::move(operation)), std::move(cancel));
}

Value task_native_polled(NativeRuntime& runtime, std::unique_ptr<PolledOperation> operation,
                         CancelRequest cancel) {
    // The qualified name picks the core's function over the one being defined here, which is
    // called the same.
    return tevo::task_native_polled(runtime.core(),
                                    std::make_unique<ModulePolledOperation>(std::move(operation)),
                                    std::move(cancel));
}

} // namespace tevo::stdlib
