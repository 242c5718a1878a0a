/*
 * Builds a worker's policy by copying the parent's and only adding to its denied names, so no step
 * here can lift a denial.
 */
#include "runtime/host/child_policy.h"

namespace tevo {

RuntimePolicy child_runtime_policy(Runtime& parent,
                                   const std::vector<std::pair<Capability, bool>>& extra_denials) {
    RuntimePolicy child = parent.policy();
    for (const auto& [capability, name] : kCapabilities)
        if (capability == Capability::js || capability == Capability::perl ||
            parent.is_denied(capability))
            child.denied_capabilities.emplace(name);
    // A false flag is skipped, not taken as a grant: fs paired with false stays denied if the
    // parent lacks it.
    for (const auto& [capability, denied] : extra_denials)
        if (denied)
            child.denied_capabilities.emplace(capability_name(capability));
    return child;
}

} // namespace tevo
