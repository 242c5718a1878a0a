/*
 * Gives library modules their access to the runtime: most NativeRuntime methods forward straight
 * to the core Runtime behind m_runtime, so rules and results are the core's own. Some do more.
 * library_states makes a table on first use and leaves it with the host; hold_release_work queues
 * a callback and returns a handle that can later release or forget it; kept packages a runtime
 * handle with a view of it for holders that outlast a single call.
 */
#include "runtime/stdlib/sdk/native_runtime.h"

#include "runtime/cleanup/deferred_cleanup.h"
#include "runtime/eval/positional_calls.h"
#include "runtime/host/library_states.h"
#include "runtime/object/object.h"
#include "runtime/runtime.h"

namespace tevo::stdlib {

Result<std::string> NativeRuntime::render_value(const Value& value) {
    return m_runtime.render_value(value);
}
Result<std::string> NativeRuntime::value_to_operator_string(const Value& value) {
    return m_runtime.value_to_operator_string(value);
}
Result<double> NativeRuntime::value_to_number_general(const Value& value) {
    return m_runtime.value_to_number_general(value);
}
Result<bool> NativeRuntime::value_is_truthy_general(const Value& value) {
    return m_runtime.value_is_truthy_general(value);
}
Result<Value> NativeRuntime::deref_value(Value value) {
    return m_runtime.deref_value(std::move(value));
}
Result<Value> NativeRuntime::normalize_value(Value value) {
    return m_runtime.normalize_value(std::move(value));
}
std::string NativeRuntime::typeof_name(const Value& value) {
    return m_runtime.typeof_name(value);
}

bool NativeRuntime::is_denied(Capability capability) {
    return m_runtime.is_denied(capability);
}
Result<void> NativeRuntime::assert_capability(Capability capability, std::string_view message) {
    return m_runtime.assert_capability(capability, message);
}
Result<void> NativeRuntime::warn_blocking_operation(std::string_view operation) {
    return m_runtime.warn_blocking_operation(operation);
}
uint32_t NativeRuntime::debug_level() const {
    return m_runtime.debug_level();
}
// Read from the policy on each call rather than cached, as is the XML depth below.
size_t NativeRuntime::largest_text() const {
    return m_runtime.policy().largest_text;
}
size_t NativeRuntime::deepest_xml() const {
    return m_runtime.policy().deepest_xml;
}

namespace {

// The table as the host holds it.
struct HeldLibraryStates final : LibraryStateTable {
    // The host knows only the LibraryStateTable interface; through this override a new run reaches
    // the per-run states without the host knowing their types.
    void start_run() override { states.start_run(); }
    LibraryStates states;
};

} // namespace

LibraryStates& NativeRuntime::library_states() {
    // A reference to the host's own pointer, so the table made below stays with the runtime and
    // later calls find it.
    std::unique_ptr<LibraryStateTable>& table = m_runtime.library_states();
    if (!table)
        table = std::make_unique<HeldLibraryStates>();
    // The cast is unchecked: it holds only while whatever fills this slot is a HeldLibraryStates.
    return static_cast<HeldLibraryStates&>(*table).states;
}
void NativeRuntime::adopt_orphans(std::vector<Value> orphans) {
    m_runtime.deferred_cleanup()->adopt_orphans(std::move(orphans));
}
void NativeRuntime::run_all_release_work() {
    // The runtime goes along because held work takes one as its argument.
    m_runtime.deferred_cleanup()->run_all_release_work(m_runtime);
}
HeldReleaseWork NativeRuntime::hold_release_work(std::function<void(NativeRuntime&)> work) {
    Ref<DeferredCleanup> queue = m_runtime.deferred_cleanup();
    // The queue stores callbacks that take the core Runtime, so this wrapper makes a NativeRuntime
    // when the work runs. Building the view now and capturing it would tie the work to an object
    // that ends with this call.
    uint64_t key = queue->hold_release_work([work = std::move(work)](Runtime& runtime) {
        NativeRuntime native_runtime(runtime);
        work(native_runtime);
    });
    // The handle takes both the queue and the key, since release and forget need the two together.
    // The key is fetched before the queue is moved from.
    return HeldReleaseWork(std::move(queue), key);
}
// make_native_object does not track what it makes, so a module calls this for an object that scope
// clean-up must look for.
void NativeRuntime::track_new_object(ObjectValue& object) {
    object_model::track_new_object(m_runtime, object);
}
void NativeRuntime::track_new_handle(ObjectValue& object) {
    object_model::track_new_handle(m_runtime, object);
}

void HeldReleaseWork::release() {
    // The queue is moved out before the call, which makes the handle one-shot: a second release or
    // forget, even one made from inside the released work, finds m_queue empty and does nothing.
    // This relies on a moved-from Ref testing false.
    if (Ref<OrphanSink> queue = std::move(m_queue))
        static_cast<DeferredCleanup&>(*queue).release_held_work(m_key);
}
void HeldReleaseWork::forget() {
    // Takes the queue the same way as release, so whichever of the two comes first decides what
    // happens to the work.
    if (Ref<OrphanSink> queue = std::move(m_queue))
        static_cast<DeferredCleanup&>(*queue).forget_held_work(m_key);
}

Value NativeRuntime::task_resolved(Value value) {
    return m_runtime.task_resolved(std::move(value));
}
Value NativeRuntime::task_rejected(std::string text) {
    return m_runtime.task_rejected(std::move(text));
}
Value NativeRuntime::task_rejected(ExceptionClass klass, std::string_view message) {
    return m_runtime.task_rejected(klass, message);
}
Value NativeRuntime::task_sleep(double seconds) {
    return m_runtime.task_sleep(seconds);
}
Value NativeRuntime::task_yield() {
    return m_runtime.task_yield();
}
Value NativeRuntime::task_timeout(Value inner, double seconds) {
    return m_runtime.task_timeout(std::move(inner), seconds);
}
Value NativeRuntime::task_all(std::vector<Value> members) {
    return m_runtime.task_all(std::move(members));
}
Value NativeRuntime::task_race(std::vector<Value> members) {
    return m_runtime.task_race(std::move(members));
}
Result<bool> NativeRuntime::poll_task(TaskState& task) {
    return m_runtime.poll_task(task);
}
Result<Value> NativeRuntime::await_value(Value value) {
    // The cast selects the await_value declared in TaskRuntime, whatever a lookup on Runtime
    // itself would find.
    return static_cast<TaskRuntime&>(m_runtime).await_value(std::move(value));
}
void NativeRuntime::cancel_task(TaskState& task, const Value& reason) {
    m_runtime.cancel_task(task, reason);
}

Result<Value> NativeRuntime::call_value(Value callee, CallArguments arguments) {
    // Goes through EvalRuntime by name, in the same way as await_value goes through TaskRuntime.
    return static_cast<EvalRuntime&>(m_runtime).call_value(std::move(callee), std::move(arguments));
}
Result<Value> NativeRuntime::call_object_method(const Value& object, std::string_view name,
                                                CallArguments arguments) {
    return m_runtime.call_object_method(object, name, std::move(arguments));
}
Result<Value> NativeRuntime::call_method_named(Value receiver, std::string_view name,
                                               CallArguments arguments) {
    return m_runtime.call_method_named(std::move(receiver), name, std::move(arguments));
}
bool NativeRuntime::object_has_method(const ObjectValue& object, std::string_view name) {
    return m_runtime.object_has_method(object, name);
}
Result<std::shared_ptr<const CompiledRegex>> NativeRuntime::compile_regex(std::string_view pattern,
                                                                          std::string_view flags) {
    return m_runtime.compile_regex(pattern, flags);
}

TevoCoreError NativeRuntime::thrown_value_error(std::string text, Value value) {
    return m_runtime.thrown_value_error(std::move(text), std::move(value));
}
Result<void> NativeRuntime::emit_stdout(std::string_view text) {
    return m_runtime.emit_stdout(text);
}
Result<void> NativeRuntime::emit_stderr(std::string_view text) {
    return m_runtime.emit_stderr(text);
}
Value NativeRuntime::current_system_value() {
    return m_runtime.current_system_value();
}

Result<Value> call_positional(NativeRuntime& runtime, const Value& callee,
                              std::span<Value> arguments) {
    // The span is passed on without copying, so the caller's array must last until the call
    // returns.
    return tevo::call_positional(runtime.core(), callee, arguments);
}

struct KeptRuntime::Held {
    // The parameter hides the member of the same name and has been moved from by the time view is
    // built, hence this->handle. Members are initialised in declaration order, so handle must stay
    // declared before view.
    explicit Held(Runtime handle) : handle(std::move(handle)), view(this->handle) {}
    Runtime handle;
    NativeRuntime view;
};

KeptRuntime NativeRuntime::kept() const {
    // Held lives in one shared block and is not moved afterwards, so the view inside it can go on
    // referring to the handle beside it.
    return KeptRuntime(std::make_shared<KeptRuntime::Held>(m_runtime.unowned_handle()));
}

NativeRuntime& KeptRuntime::runtime() const {
    // The view belongs to the shared block, so the reference must not be used after the last
    // KeptRuntime holding that block has gone.
    return m_held->view;
}

} // namespace tevo::stdlib
