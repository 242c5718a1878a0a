// The worker thread: a child runtime of its own runs the callable, and only
// byte strings go back.

#include "common/allocation_failure.h"
#include "runtime/stdlib/sdk/native_operations.h"
#include "runtime/stdlib/sdk/native_runtime.h"
#include "runtime/stdlib/worker/worker.h"
#include "runtime/value/records.h"

#include <fmt/format.h>

namespace tevo::stdlib::worker {

namespace {

Result<void> check_cancelled(const WorkerLaunch& launch) {
    if (launch.cancel_flag->load())
        return TevoCoreError::thrown_exception(ExceptionClass::Cancelled, "worker cancelled");
    return {};
}

// Decodes the payload, calls the callable (with the inbox first for a
// handle's worker), waits for a Task it returns and marshals the result.
Result<std::string> run_worker_inner(ChildRuntime& child_runtime, WorkerLaunch& launch) {
    NativeRuntime& child = child_runtime.runtime();
    TRY(check_cancelled(launch));
    Value loaded = TRY(unmarshalled(child, launch.payload));
    // The arguments live in the child's values now: their bytes, as large
    // as the arguments, need not stay for the whole run.
    std::string().swap(launch.payload);
    Value decoded = through_cells(loaded);
    if (!decoded.is(Kind::Array))
        return TevoCoreError::runtime(
            fmt::format("{} payload did not decode as Array", launch.method));
    const ArrayItems& items = array_items(decoded);
    if (items.size() != 2)
        return TevoCoreError::runtime(fmt::format("{} payload has invalid arity", launch.method));
    Value arguments = through_cells(items[1]);
    if (!arguments.is(Kind::Array))
        return TevoCoreError::runtime(
            fmt::format("{} payload arguments did not decode as Array", launch.method));

    CallArguments call;
    std::optional<uint64_t> inbox_id;
    if (launch.inbox) {
        WorkerEndpointState inbox;
        inbox.sender = std::move(launch.inbox->upward);
        inbox.receiver = std::move(launch.inbox->downward);
        inbox.cancel_flag = launch.cancel_flag;
        Ref<EndpointLease> lease = register_worker_endpoint(child, std::move(inbox));
        inbox_id = lease->id();
        call.positional.push_back(
            worker_endpoint_object("WorkerInbox", std::move(lease), std::nullopt));
    }
    for (const Value& item : array_items(arguments))
        call.positional.push_back(item);
    TRY(check_cancelled(launch));

    Value result = TRY(child.call_value(items[0], std::move(call)));
    if (result.is(Kind::Task)) {
        Value task = result;
        Result<Value> awaited = child.await_value(std::move(result));
        if (awaited.is_error()) {
            // A cancelled worker's body leaves by its error paths now, its
            // waits failing as cancelled, while the runtime is whole.
            if (awaited.error().exception_class() == ExceptionClass::Cancelled)
                child.cancel_task(*task.as<TaskState>(), Value::string("worker cancelled"));
            return awaited.release_error();
        }
        result = awaited.release_value();
    }
    TRY(child_runtime.check_cancelled());
    if (inbox_id)
        if (WorkerEndpointState* inbox =
                child.library_states().get<WorkerEndpoints>().find(*inbox_id))
            inbox->sender.send(WorkerFrame{WorkerFrame::Kind::Close, {}});
    return marshalled(child, result);
}

// The run in the child runtime; the error (which may hold a value of the
// child) becomes text before the runtime goes.
WorkerReply run_in_child(ChildRuntime& child, WorkerLaunch& launch) {
    WorkerReply reply;
    Result<std::string> result =
        allocation_failure_as_error([&] { return run_worker_inner(child, launch); });
    // Clean-up that still waits runs before the runtime goes.
    Result<void> cleaned = child.finish();
    if (!result.is_error() && cleaned.is_error())
        result = cleaned.release_error();
    reply.succeeded = !result.is_error();
    if (!reply.succeeded)
        reply.exception_class = result.error().exception_class();
    reply.content = reply.succeeded ? result.release_value() : error_text(result.error());
    return reply;
}

} // namespace

Result<void> WorkerThread::start() {
    ChildRuntime child = TRY(allocation_failure_as_error(
        [&] { return ChildRuntime::start(std::move(m_launch.child), m_launch.cancel_flag); }));
    m_child.emplace(std::move(child));
    return {};
}

void WorkerThread::run() {
    WorkerReply answer = run_in_child(*m_child, m_launch);
    m_child.reset();
    // Nobody may wait any more; the reply then goes nowhere.
    m_reply.send(std::move(answer));
}

} // namespace tevo::stdlib::worker
