// `Worker.spawn` and `Worker.spawn_handle` on the parent's thread: the
// checks, the payload, the thread, and the future that waits for the
// worker's reply.

#include "runtime/platform/worker_threads.h"
#include "runtime/stdlib/sdk/native_operations.h"
#include "runtime/stdlib/worker/worker.h"
#include "runtime/value/records.h"

#include <fmt/format.h>

namespace tevo::stdlib::worker {

namespace {

// The parent's future of one worker: it looks for the reply without
// waiting, and hands a cancellation of its Task on to the worker.
class ReplyOperation final : public PolledOperation {
public:
    ReplyOperation(Receiver<WorkerReply> reply, CancelRequest cancel_flag)
        : m_reply(std::move(reply)), m_cancel_flag(std::move(cancel_flag)) {}

    Result<std::optional<TaskOutcome>> poll(NativeRuntime& task_runtime, PollWaits& waits,
                                            const std::atomic<bool>& cancel) override {
        // Cancellation is looked at before the reply, so a cancelled Task fails even if an answer
        // is waiting. It does not wait for the thread: the worker shares the flag and stops when
        // it next checks it.
        if (cancel.load()) {
            m_cancel_flag->store(true);
            return TevoCoreError::thrown_exception(ExceptionClass::Cancelled, "worker cancelled");
        }
        WorkerReply reply;
        switch (m_reply.try_receive(reply, waits.bell())) {
        case Receipt::Empty: return std::optional<TaskOutcome>();
        // The sending end went without delivering a reply, so no later poll could find one.
        case Receipt::Disconnected: return TevoCoreError::runtime("worker thread disconnected");
        case Receipt::Received: break;
        }
        // The worker's error arrives as text and a built-in class; both go into the rejection, so
        // the parent sees the same class.
        if (!reply.succeeded)
            return std::optional<TaskOutcome>(
                TaskOutcome::rejected(std::move(reply.content), reply.exception_class));
        // The result is built in the polling runtime from bytes, since no value of the child
        // runtime may cross. A decoding failure becomes the Task's error.
        Value value = TRY(unmarshalled(task_runtime, reply.content));
        return std::optional<TaskOutcome>(TaskOutcome::fulfilled(std::move(value)));
    }

private:
    Receiver<WorkerReply> m_reply;
    CancelRequest m_cancel_flag;
};

// Steps 1 to 6 of both spawns: nothing has started when one fails.
Result<WorkerLaunch> prepare_launch(NativeCall& call, std::string_view method) {
    NativeRuntime& runtime = call.runtime;
    // Policy comes first, so a denied spawn reports the denial whatever its arguments are.
    if (runtime.is_denied(Capability::worker))
        return TevoCoreError::runtime(fmt::format("{} is denied by runtime policy", method));
    Positional& positional = call.positional();
    TRY(expect_count_worded(positional.size(), 1, 2, [&] {
        return fmt::format("{} expects Callable and optional Array arguments", method);
    }));
    std::vector<Value> arguments;
    if (positional.size() == 2) {
        const Value& given = through_cells(positional[1]);
        if (!given.is(Kind::Array))
            return TevoCoreError::runtime(exception_text(
                ExceptionClass::Type, fmt::format("{} expects Array arguments, got {}", method,
                                                  positional[1].type_name())));
        arguments = array_items(given).to_vector();
    }
    DenialList denials = TRY(parse_denial_args(method, call.named()));

    WorkerLaunch launch;
    launch.method = std::string(method);
    launch.child = child_launch(runtime, denials);
    // The payload is a pair of the callable and its argument array: spawn(f) sends [f, []] and
    // spawn(f, [1, 2]) sends [f, [1, 2]]. run_worker_inner relies on this shape and rejects a
    // payload that does not have exactly two items.
    Value payload =
        make_array(Kind::Array, {positional[0], make_array(Kind::Array, std::move(arguments))});
    // Marshalled on the parent's thread, where these values belong; a callable or argument that
    // cannot cross fails the spawn before a thread exists.
    launch.payload = TRY(marshalled(runtime, payload));
    // One flag per worker, shared by the worker's run, the reply operation and, for spawn_handle,
    // both endpoints.
    launch.cancel_flag = std::make_shared<std::atomic<bool>>(false);
    return launch;
}

// Starts the thread, once its runtime is there; the Task that settles with
// its reply.
Result<Value> launch_worker(NativeRuntime& runtime, WorkerLaunch launch) {
    auto [reply_sender, reply_receiver] = make_channel<WorkerReply>();
    // The flag and the method name are copied out first, because the launch is moved into the
    // WorkerThread below.
    CancelRequest cancel_flag = launch.cancel_flag;
    std::string method = launch.method;
    // Shared because both callbacks need the same object: start stores the child runtime in it and
    // run uses that. The callbacks keep it alive after this function returns.
    auto thread = std::make_shared<WorkerThread>(std::move(launch), std::move(reply_sender));
    // When the start fails, the error returns from here and no Task is made.
    TRY(platform::start_worker_thread(
        method, [thread] { return thread->start(); }, [thread] { thread->run(); }));
    return task_native_polled(
        runtime,
        std::make_unique<ReplyOperation>(std::move(reply_receiver), std::move(cancel_flag)),
        nullptr);
}

} // namespace

Result<DenialList> parse_denial_args(std::string_view method, const Named& named) {
    DenialList denials;
    // Each argument adds one entry in call order, with false kept as well as true, and repeated
    // names are not merged here. An unknown name or a non-Boolean value fails the whole spawn
    // instead of being skipped.
    for (const NamedArgument& argument : named) {
        std::string_view name = argument.name;
        std::optional<Capability> capability = capability_denied_by(name);
        if (!capability)
            return TevoCoreError::runtime(
                fmt::format("Unknown named argument '{}' for {}", name, method));
        if (!argument.value.is(Kind::Boolean))
            return TevoCoreError::runtime(exception_text(
                ExceptionClass::Type, fmt::format("{} named argument '{}' expects Boolean, got {}",
                                                  method, name, argument.value.type_name())));
        denials.emplace_back(*capability, argument.value.as_boolean());
    }
    return denials;
}

Result<Value> spawn(NativeCall& call) {
    WorkerLaunch launch = TRY(prepare_launch(call, "Worker.spawn"));
    return launch_worker(call.runtime, std::move(launch));
}

Result<Value> spawn_handle(NativeCall& call) {
    NativeRuntime& runtime = call.runtime;
    WorkerLaunch launch = TRY(prepare_launch(call, "Worker.spawn_handle"));
    auto [down_sender, down_receiver] = make_channel<WorkerFrame>();
    auto [up_sender, up_receiver] = make_channel<WorkerFrame>();
    // The ends are crossed: the worker sends on the up channel and receives on the down channel,
    // and the parent keeps the opposite two. They must be in the launch before launch_worker moves
    // it to the thread.
    launch.inbox = WorkerLaunch::InboxEnds{std::move(up_sender), std::move(down_receiver)};
    CancelRequest cancel_flag = launch.cancel_flag;
    // The parent's endpoint exists only once the thread runs.
    Value task = TRY(launch_worker(runtime, std::move(launch)));
    WorkerEndpointState parent_side;
    parent_side.sender = std::move(down_sender);
    parent_side.receiver = std::move(up_receiver);
    parent_side.cancel_flag = std::move(cancel_flag);
    return worker_endpoint_object(
        "WorkerHandle", register_worker_endpoint(runtime, std::move(parent_side)), std::move(task));
}

std::string error_text(const TevoCoreError& error) {
    return error.kind() == TevoCoreError::Kind::Thrown ? error.message() : error.display();
}

} // namespace tevo::stdlib::worker
