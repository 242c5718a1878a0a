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
    queue.pending.push_back(object);
    if (queue.draining)
        return;
    queue.draining = true;
    while (!queue.pending.empty()) {
        HeapObject* next = queue.pending.back();
        queue.pending.pop_back();
        next->drop_payload();
        next->release_weak();
    }
    queue.draining = false;
}

} // namespace tevo
