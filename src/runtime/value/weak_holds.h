#pragma once

// Sets of heap records each held weakly by the set, so that the set keeps
// a record's memory but never its life.

namespace tevo {

// Lets go of the records in `held` that no strong holder keeps any more.
template <typename WeaklyHeldSet>
void forget_dead_records(WeaklyHeldSet& held) {
    for (auto it = held.begin(); it != held.end();) {
        auto* record = *it;
        if (record->is_alive()) {
            ++it;
            continue;
        }
        held.erase(it++);
        record->release_weak();
    }
}

} // namespace tevo
