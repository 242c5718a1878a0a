#include "runtime/host/child_policy.h"

#include "runtime/host/capabilities.h"

namespace tevo {

RuntimePolicy child_runtime_policy(Runtime& parent, const std::vector<std::pair<std::string, bool>>& extra_denials) {
    RuntimePolicy child = parent.policy();
    for (std::string_view capability : kCapabilityNames)
        if (capability == "js" || capability == "perl" || parent.is_denied(capability))
            child.denied_capabilities.emplace(capability);
    for (const auto& [capability, denied] : extra_denials)
        if (denied && !capability.empty())
            child.denied_capabilities.insert(capability);
    return child;
}

} // namespace tevo
