#pragma once

// A module's check that its runtime policy allows a capability.

#include "runtime/stdlib/sdk/module.h"

namespace tevo::stdlib {

// "{class}.{name} is denied by runtime policy" when `capability` is denied.
// Asked on every call (a denial can come into force after the import), so
// the text is made only for a denial.
Result<void> require_capability(const NativeCall& call, Capability capability);

} // namespace tevo::stdlib
