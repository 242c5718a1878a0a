// A runtime's registry of worker endpoints, and the leases through which
// its endpoint objects and pending receives keep their entries.

#include "runtime/stdlib/worker/endpoint_state.h"

#include <algorithm>

namespace tevo::stdlib::worker {

namespace {

// The other side has ended (its runtime, and with it its receiving end,
// is gone): nothing sent from here can reach anyone.
bool other_side_gone(const WorkerEndpointState& endpoint) {
    return !endpoint.sender.connected();
}

} // namespace

Ref<EndpointLease> WorkerEndpoints::add(WorkerEndpointState state) {
    forget_released();
    uint64_t id = m_next_id++;
    m_entries.emplace(id, std::move(state));
    return Ref<EndpointLease>::make(weak_from_this(), id);
}

WorkerEndpointState* WorkerEndpoints::find(uint64_t id) {
    auto found = m_entries.find(id);
    return found == m_entries.end() ? nullptr : &found->second;
}

void WorkerEndpoints::release(uint64_t id) {
    auto found = m_entries.find(id);
    if (found == m_entries.end())
        return;
    if (other_side_gone(found->second))
        m_entries.erase(found);
    else
        m_released.push_back(id);
}

void WorkerEndpoints::forget_released() {
    auto gone = std::remove_if(m_released.begin(), m_released.end(), [&](uint64_t id) {
        auto found = m_entries.find(id);
        if (found == m_entries.end())
            return true;
        if (!other_side_gone(found->second))
            return false;
        m_entries.erase(found);
        return true;
    });
    m_released.erase(gone, m_released.end());
}

void EndpointLease::drop_payload() {
    if (std::shared_ptr<WorkerEndpoints> endpoints = m_endpoints.lock())
        endpoints->release(m_id);
    m_endpoints.reset();
}

} // namespace tevo::stdlib::worker
