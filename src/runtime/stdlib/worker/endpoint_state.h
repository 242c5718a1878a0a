#pragma once

// What a runtime keeps of each worker endpoint it holds (the parent's
// handle or the worker's inbox), and the frames its channels carry.

#include "runtime/stdlib/sdk/native_runtime.h"
#include "runtime/stdlib/worker/channel.h"
#include "runtime/value/heap.h"

#include <absl/container/flat_hash_map.h>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace tevo::stdlib::worker {

// One message between a parent and its worker.
struct WorkerFrame {
    enum class Kind : uint8_t {
        Data,   // `content`: the marshal bytes of one value
        Close,  // the sending side sends no more
        Cancel, // `content`: the reason; only the parent sends it
    };
    Kind kind = Kind::Data;
    std::string content;
};

// The worker's single answer: its result's marshal bytes, or the text of
// its error and the built-in class that error had.
struct WorkerReply {
    bool succeeded = false;
    std::string content;
    ExceptionClass exception_class = ExceptionClass::None;
};

struct WorkerEndpointState {
    Sender<WorkerFrame> sender;     // towards the other side
    Receiver<WorkerFrame> receiver; // from the other side
    CancelRequest cancel_flag;      // the worker's, shared
    bool local_closed = false;      // this side sent Close or Cancel, or found the other side gone
    bool peer_closed = false;       // the other side's Close came, or its sending end went
    bool cancelled = false;         // a Cancel was received (worker) or sent (parent)
};

class EndpointLease;

// A runtime's endpoints by id; ids start at 1 and are never reused. The
// endpoint object of an entry, and every receive waiting on it, hold the
// entry's lease. An entry goes once its lease is let go and the other side
// can no longer take what this one sends: for a handle, once its worker
// has ended. Until then the worker may still send, and its sends succeed
// as they would have.
class WorkerEndpoints : public std::enable_shared_from_this<WorkerEndpoints> {
public:
    // Stores the endpoint under the next id; its objects hold the lease.
    Ref<EndpointLease> add(WorkerEndpointState state);
    WorkerEndpointState* find(uint64_t id);
    size_t size() const { return m_entries.size(); }

    // The last holder of the entry's lease is gone.
    void release(uint64_t id);

private:
    // Entries let go of while their other side was still there, looked at
    // again whenever an entry is added.
    void forget_released();

    absl::flat_hash_map<uint64_t, WorkerEndpointState> m_entries;
    uint64_t m_next_id = 1;
    std::vector<uint64_t> m_released;
};

class EndpointLease final : public HeapObject {
public:
    EndpointLease(std::weak_ptr<WorkerEndpoints> endpoints, uint64_t id)
        : m_endpoints(std::move(endpoints)), m_id(id) {}
    uint64_t id() const { return m_id; }

protected:
    void drop_payload() override;

private:
    std::weak_ptr<WorkerEndpoints> m_endpoints;
    uint64_t m_id;
};

} // namespace tevo::stdlib::worker
