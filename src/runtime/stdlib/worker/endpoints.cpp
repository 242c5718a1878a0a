// Endpoint objects and their methods: the parent's WorkerHandle and the
// worker's WorkerInbox, each naming an entry of its runtime's endpoint
// registry by id.

#include "runtime/stdlib/sdk/native_operations.h"
#include "runtime/stdlib/sdk/native_runtime.h"
#include "runtime/stdlib/worker/worker.h"

#include <cmath>
#include <fmt/format.h>

namespace tevo::stdlib::worker {

namespace {

// Set on the endpoint objects made here: a script's own object of a class
// with the same name reaches no endpoint.
constexpr uint8_t kEndpointMark = 1;

const NativeClassShape kHandleShape("WorkerHandle");
const NativeClassShape kInboxShape("WorkerInbox");

// Interned on first use. Parent and worker threads both run this code, and C++ initialises a
// function-local static once even when several threads arrive together.
Symbol endpoint_id_field() {
    static const Symbol name = Symbol::intern("__worker_endpoint_id");
    return name;
}

Symbol result_task_field() {
    static const Symbol name = Symbol::intern("__worker_result_task");
    return name;
}

WorkerEndpoints& registry(NativeRuntime& runtime) {
    return runtime.library_states().get<WorkerEndpoints>();
}

// The receiver, when it is an endpoint object made here.
ObjectValue* endpoint_object(const NativeCall& call) {
    // A plain function call or a receiver of another kind gives null, which field_of passes on as
    // a missing field.
    if (!call.receiver || !call.receiver->is(Kind::Object))
        return nullptr;
    auto* object = call.receiver->as<ObjectValue>();
    return object->native_mark == kEndpointMark ? object : nullptr;
}

const Value* field_of(const NativeCall& call, Symbol name) {
    ObjectValue* object = endpoint_object(call);
    return object ? object->find_field(name) : nullptr;
}

// Fails alike for a foreign receiver, a missing field and an unusable number, so a caller that
// gets an id also knows that endpoint_object is not null.
Result<uint64_t> endpoint_id(const NativeCall& call) {
    const Value* field = field_of(call, endpoint_id_field());
    if (field && field->is(Kind::Number)) {
        double number = field->as_number();
        // NaN, infinities and anything below 1 are refused before the cast, since ids start at 1.
        // The fraction is dropped, so 3.7 names entry 3. The cap of 1.8e19 lies below 2^64 (about
        // 1.845e19), because converting a larger double to uint64_t is undefined.
        if (std::isfinite(number) && number >= 1)
            return static_cast<uint64_t>(std::min(std::trunc(number), 1.8e19));
    }
    return TevoCoreError::runtime("Worker endpoint object has invalid endpoint id");
}

Result<Ref<TaskState>> result_task(const NativeCall& call) {
    const Value* field = field_of(call, result_task_field());
    if (field && field->is(Kind::Task))
        return field->ref<TaskState>();
    return TevoCoreError::runtime("WorkerHandle object has invalid result task");
}

Result<void> require_count(const NativeCall& call, size_t expected) {
    size_t count = call.arguments.positional.size();
    return expect_count_worded(count, expected, expected, [&] {
        return fmt::format("{}.{} expects {} argument(s), got {}", call.class_name, call.name,
                           expected, count);
    });
}

// For send, which reports a closed endpoint through a rejected Task; receives use closed_error,
// whose error ends the pending operation instead.
Value closed_task(NativeRuntime& runtime, std::string_view class_name) {
    return runtime.task_rejected(ExceptionClass::ChannelClosed,
                                 fmt::format("{} is closed", class_name));
}

TevoCoreError closed_error(std::string_view class_name) {
    return TevoCoreError::thrown_exception(ExceptionClass::ChannelClosed,
                                           fmt::format("{} is closed", class_name));
}

// One attempt to take the next message: a value, an error that ends the
// receive, or nothing yet (`bell` then rings once there may be something).
Result<std::optional<Value>> worker_endpoint_recv_once(NativeRuntime& runtime,
                                                       std::string_view class_name, uint64_t id,
                                                       const WakeBellRef& bell) {
    // Declared outside the block because its content is decoded after the endpoint pointer has
    // gone out of scope.
    WorkerFrame frame;
    {
        WorkerEndpointState* endpoint = registry(runtime).find(id);
        if (!endpoint)
            return closed_error(class_name);
        // Tested before peer_closed: WorkerHandle.cancel sets both flags, and a later recv on that
        // handle must report Cancelled, not ChannelClosed.
        if (endpoint->cancelled)
            return TevoCoreError::thrown_exception(ExceptionClass::Cancelled, "worker cancelled");
        if (endpoint->peer_closed)
            return closed_error(class_name);
        switch (endpoint->receiver.try_receive(frame, bell)) {
        case Receipt::Empty: return std::optional<Value>();
        // The flag remembers the loss, so later receives stop at the check above and sends from
        // this side are refused too.
        case Receipt::Disconnected: endpoint->peer_closed = true; return closed_error(class_name);
        case Receipt::Received: break;
        }
        switch (frame.kind) {
        case WorkerFrame::Kind::Data: break;
        case WorkerFrame::Kind::Close:
            endpoint->peer_closed = true;
            return closed_error(class_name);
        case WorkerFrame::Kind::Cancel:
            // Later receives on this endpoint fail at the first check with the fixed text; only
            // the receive that takes this frame reports the sender's reason.
            endpoint->cancelled = true;
            endpoint->cancel_flag->store(true);
            return TevoCoreError::thrown_exception(ExceptionClass::Cancelled, frame.content);
        }
    }
    // The registry is not held while the value loads: its code may use
    // endpoints too.
    return std::optional<Value>(TRY(unmarshalled(runtime, frame.content)));
}

// A pending receive, which keeps its endpoint's entry (through the lease of
// the object it was asked of) until it ends. A cancelled one takes nothing
// more: the next message stays for a later receive.
class ReceiveOperation final : public PolledOperation {
public:
    ReceiveOperation(std::string_view class_name, uint64_t id, Ref<HeapObject> lease)
        : m_class_name(class_name), m_id(id), m_lease(std::move(lease)) {}

    Result<std::optional<TaskOutcome>> poll(NativeRuntime& task_runtime, PollWaits& waits,
                                            const std::atomic<bool>& cancel) override {
        if (cancel.load())
            return std::optional<TaskOutcome>();
        // A closed or cancelled endpoint comes back as an error, which TRY returns to end the
        // receive. An empty optional means still pending, with the bell handed to the channel for
        // the next wake-up.
        std::optional<Value> value =
            TRY(worker_endpoint_recv_once(task_runtime, m_class_name, m_id, waits.bell()));
        if (!value)
            return std::optional<TaskOutcome>();
        return std::optional<TaskOutcome>(TaskOutcome::fulfilled(std::move(*value)));
    }

private:
    std::string_view m_class_name; // one of the two static class names
    uint64_t m_id;
    Ref<HeapObject> m_lease;
};

// The operation can outlive the call that supplied the name, so it keeps a view of a literal,
// which lasts as long as the program.
std::string_view static_class_name(std::string_view class_name) {
    return class_name == "WorkerHandle" ? std::string_view("WorkerHandle")
                                        : std::string_view("WorkerInbox");
}

// The result Task advanced once, as `done` and `status` read it.
Result<Ref<TaskState>> polled_result_task(NativeCall& call) {
    TRY(require_count(call, 0));
    Ref<TaskState> task = TRY(result_task(call));
    // The reply leaves its channel only when the Task's operation is polled, so without this step
    // an answer that has already arrived could still read as pending.
    TRY(call.runtime.poll_task(*task));
    return task;
}

} // namespace

// A wrong argument count or a bad endpoint object fails the call itself, while a closed endpoint
// or a value that cannot be marshalled gives a rejected Task. Success means that the channel took
// the message, not that the other side has read it.
Result<Value> worker_endpoint_send(NativeCall& call) {
    TRY(require_count(call, 1));
    uint64_t id = TRY(endpoint_id(call));
    NativeRuntime& runtime = call.runtime;
    // Only a handle has a result Task. Polling it first lets a worker that has already answered
    // refuse the message here. A handle without a usable Task skips this test and relies on the
    // endpoint's flags below.
    if (call.class_name == "WorkerHandle") {
        if (Result<Ref<TaskState>> task = result_task(call); !task.is_error()) {
            TRY(runtime.poll_task(*task.value()));
            if (task.value()->settled())
                return runtime.task_rejected(ExceptionClass::ChannelClosed,
                                             "send on closed worker handle");
        }
    }
    const Value& value = call.positional()[0];
    Result<std::string> bytes = marshalled(runtime, value);
    if (bytes.is_error())
        return runtime.task_rejected(error_text(bytes.error()));
    // Looked up only after polling and marshalling: flat_hash_map may move its entries when it
    // grows, so a pointer taken earlier would not survive an endpoint being added in between.
    WorkerEndpointState* endpoint = registry(runtime).find(id);
    // The other side's Close also ends sending from here. For example, after the worker calls
    // close and the parent's recv takes that frame, peer_closed is set and the parent's next send
    // is rejected.
    if (!endpoint || endpoint->local_closed || endpoint->peer_closed || endpoint->cancelled)
        return closed_task(runtime, call.class_name);
    // A refused send means the receiving end is gone; recording it makes later sends stop at the
    // flags.
    if (!endpoint->sender.send(WorkerFrame{WorkerFrame::Kind::Data, bytes.release_value()})) {
        endpoint->local_closed = true;
        return closed_task(runtime, call.class_name);
    }
    return runtime.task_resolved(value);
}

// Only the argument count and the object are checked now. The endpoint's state is read when the
// Task is polled, so recv on a closed endpoint returns a Task that then fails.
Result<Value> worker_endpoint_recv(NativeCall& call) {
    TRY(require_count(call, 0));
    uint64_t id = TRY(endpoint_id(call));
    // The null test is not needed here, because endpoint_id has succeeded. The copied lease keeps
    // the entry even if the script drops the endpoint object while waiting.
    Ref<HeapObject> lease = endpoint_object(call)->native_resource;
    return task_native_polled(call.runtime,
                              std::make_unique<ReceiveOperation>(static_class_name(call.class_name),
                                                                 id, std::move(lease)),
                              nullptr);
}

Result<Value> worker_endpoint_close(NativeCall& call) {
    TRY(require_count(call, 0));
    uint64_t id = TRY(endpoint_id(call));
    WorkerEndpointState* endpoint = registry(call.runtime).find(id);
    if (endpoint && !endpoint->local_closed) {
        // Set before sending, so a second close sends no second frame and still resolves.
        // peer_closed stays as it is, so this side can go on receiving. The result of the send is
        // ignored, as a side that is gone needs no Close.
        endpoint->local_closed = true;
        endpoint->sender.send(WorkerFrame{WorkerFrame::Kind::Close, {}});
    }
    return call.runtime.task_resolved(Value());
}

Result<Value> worker_handle_cancel(NativeCall& call) {
    Positional& arguments = call.positional();
    TRY(expect_count_worded(arguments.size(), 0, 1, [] {
        return std::string("WorkerHandle.cancel expects an optional reason");
    }));
    std::string reason =
        arguments.empty() ? std::string("worker cancelled") : arguments[0].render();
    uint64_t id = TRY(endpoint_id(call));
    // An entry that is not found is passed over, and the result Task is still cancelled below. An
    // earlier close does not prevent this: local_closed is not tested, so the Cancel frame goes
    // out after a Close as well.
    if (WorkerEndpointState* endpoint = registry(call.runtime).find(id)) {
        endpoint->local_closed = endpoint->peer_closed = endpoint->cancelled = true;
        // The flag reaches a worker that is not receiving, through its own cancellation checks;
        // the frame carries the reason to one that calls recv. Setting the flag first means it is
        // already up when the frame is read.
        endpoint->cancel_flag->store(true);
        endpoint->sender.send(WorkerFrame{WorkerFrame::Kind::Cancel, reason});
    }
    Ref<TaskState> task = TRY(result_task(call));
    call.runtime.cancel_task(*task, Value::string(reason));
    return *call.receiver;
}

Result<Value> worker_handle_done(NativeCall& call) {
    Ref<TaskState> task = TRY(polled_result_task(call));
    return Value::boolean(task->settled());
}

Result<Value> worker_handle_status(NativeCall& call) {
    Ref<TaskState> task = TRY(polled_result_task(call));
    return Value::string(task->status);
}

// Hands out the Task itself without polling it, so the caller can await it; done and status look
// at the same Task.
Result<Value> worker_handle_result(NativeCall& call) {
    TRY(require_count(call, 0));
    return task_value(TRY(result_task(call)));
}

Value worker_endpoint_object(std::string_view class_name, Ref<EndpointLease> lease,
                             std::optional<Value> result_task) {
    NativeFieldTable fields;
    // The id is read here, before the lease is moved into the object below. Stored as a double, it
    // is exact up to 2^53.
    fields.emplace_back(endpoint_id_field(), Value::number(static_cast<double>(lease->id())));
    if (result_task)
        fields.emplace_back(result_task_field(), std::move(*result_task));
    bool handle = class_name == "WorkerHandle";
    // The base value only routes the object's methods here; the state is in
    // the fields and the registry.
    Value object = make_native_object(handle ? kHandleShape : kInboxShape, std::move(fields),
                                      Value::string(handle ? "WorkerHandle" : "WorkerInbox"));
    auto* record = object.as<ObjectValue>();
    // Without the mark, endpoint_object would refuse this object and its methods would report an
    // invalid id. The lease in native_resource ties the registry entry to the object's life and is
    // what recv copies.
    record->native_mark = kEndpointMark;
    record->native_resource = std::move(lease);
    return object;
}

Ref<EndpointLease> register_worker_endpoint(NativeRuntime& runtime, WorkerEndpointState state) {
    return registry(runtime).add(std::move(state));
}

} // namespace tevo::stdlib::worker
