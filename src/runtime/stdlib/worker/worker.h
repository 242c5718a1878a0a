#pragma once

// std/worker's parts, shared by its files: spawning (spawn.cpp), the
// worker thread's run (worker_run.cpp) and the endpoint methods
// (endpoints.cpp).

#include "runtime/stdlib/sdk/child_runtimes.h"
#include "runtime/stdlib/sdk/sdk.h"
#include "runtime/stdlib/worker/endpoint_state.h"

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tevo::stdlib::worker {

// The text a failure carries to the other side: a thrown error's own text,
// any other error's display text.
std::string error_text(const TevoCoreError& error);

// A value crosses to another runtime as std/marshal's bytes.
inline Result<std::string> marshalled(NativeRuntime& runtime, const Value& value) {
    return TRY(require_service(services().value_transfer))->dump(runtime, value);
}
inline Result<Value> unmarshalled(NativeRuntime& runtime, std::string_view bytes) {
    return TRY(require_service(services().value_transfer))->load(runtime, bytes);
}

// Everything a worker thread takes with it; nothing in it is a Value.
struct WorkerLaunch {
    std::string method; // "Worker.spawn" or "Worker.spawn_handle"
    ChildLaunch child;
    std::string payload;
    CancelRequest cancel_flag;
    // Present for a handle's worker: its inbox's channel ends.
    struct InboxEnds {
        Sender<WorkerFrame> upward;
        Receiver<WorkerFrame> downward;
    };
    std::optional<InboxEnds> inbox;
};

// The worker thread's body, in the two steps of start_worker_thread: the
// child runtime is built (the spawn waits for that, and is refused when it
// cannot be), then the callable runs in it, it is dropped and the reply
// goes. Both steps run on the worker thread, which owns the runtime.
class WorkerThread {
public:
    WorkerThread(WorkerLaunch launch, Sender<WorkerReply> reply)
        : m_launch(std::move(launch)), m_reply(std::move(reply)) {}

    Result<void> start();
    void run();

private:
    WorkerLaunch m_launch;
    Sender<WorkerReply> m_reply;
    std::optional<ChildRuntime> m_child;
};

// `Worker.spawn` and `Worker.spawn_handle`.
Result<Value> spawn(NativeCall& call);
Result<Value> spawn_handle(NativeCall& call);

using DenialList = std::vector<std::pair<Capability, bool>>;
Result<DenialList> parse_denial_args(std::string_view method, const Named& named);

// Stores the endpoint in the runtime's registry under the next id (from 1,
// never reused); the entry stays while its lease is held (WorkerEndpoints).
Ref<EndpointLease> register_worker_endpoint(NativeRuntime& runtime, WorkerEndpointState state);

// An endpoint object of class "WorkerHandle" (with its result Task) or
// "WorkerInbox", holding its entry's lease.
Value worker_endpoint_object(std::string_view class_name, Ref<EndpointLease> lease,
                             std::optional<Value> result_task);

// The methods of endpoint objects: both ends send, receive and close; the
// parent's handle also follows its worker's Task and cancels it. Any other
// name is refused in the class's words.
Result<Value> worker_endpoint_send(NativeCall& call);
Result<Value> worker_endpoint_recv(NativeCall& call);
Result<Value> worker_endpoint_close(NativeCall& call);
Result<Value> worker_handle_done(NativeCall& call);
Result<Value> worker_handle_status(NativeCall& call);
Result<Value> worker_handle_result(NativeCall& call);
Result<Value> worker_handle_cancel(NativeCall& call);

} // namespace tevo::stdlib::worker
