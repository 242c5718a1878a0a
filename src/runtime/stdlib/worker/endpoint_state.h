#pragma once

// What a runtime keeps of each worker endpoint it holds (the parent's
// handle or the worker's inbox), and the frames its channels carry.

#include "runtime/runtime.h"
#include "runtime/stdlib/worker/channel.h"

#include <absl/container/flat_hash_map.h>
#include <cstdint>
#include <string>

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

// A runtime's endpoints by id; ids start at 1 and are never reused.
struct WorkerEndpoints {
    absl::flat_hash_map<uint64_t, WorkerEndpointState> entries;
    uint64_t next_id = 1;

    WorkerEndpointState* find(uint64_t id) {
        auto found = entries.find(id);
        return found == entries.end() ? nullptr : &found->second;
    }
};

} // namespace tevo::stdlib::worker
