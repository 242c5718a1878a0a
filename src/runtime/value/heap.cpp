#include "runtime/value/heap.h"

#include <vector>

namespace tevo {

namespace {

struct ReleaseQueue {
    std::vector<HeapObject*> pending;
    bool draining = false;
};

thread_local ReleaseQueue t_queue;

} // namespace

void HeapObject::drop(HeapObject* object) {
    ReleaseQueue& queue = t_queue;
    if (queue.draining) {
        queue.pending.push_back(object);
        return;
    }
    // The first record is dropped at once; the records its payload lets go
    // wait their turn, so that a long chain is let go in a loop, not by
    // recursion.
    queue.draining = true;
    object->drop_payload();
    object->release_weak();
    while (!queue.pending.empty()) {
        HeapObject* next = queue.pending.back();
        queue.pending.pop_back();
        next->drop_payload();
        next->release_weak();
    }
    queue.draining = false;
}

} // namespace tevo
