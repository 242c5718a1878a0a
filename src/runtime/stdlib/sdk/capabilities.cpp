/*
 * Lets a native call through unless its runtime denies the capability, and otherwise names the
 * class and entry refused.
 */
#include "runtime/stdlib/sdk/capabilities.h"

#include <fmt/format.h>

namespace tevo::stdlib {

Result<void> require_capability(const NativeCall& call, Capability capability) {
    if (!call.runtime.is_denied(capability))
        return {};
    return TevoCoreError::runtime(
        fmt::format("{}.{} is denied by runtime policy", call.class_name, call.name));
}

} // namespace tevo::stdlib
