#pragma once

// The policy of a worker runtime, made from its parent's at the moment the
// worker starts.

#include "runtime/runtime.h"

#include <utility>
#include <vector>

namespace tevo {

// The parent's policy with every capability the parent is denied now (its
// dynamic-scope denials included) made a static denial, "js" and "perl"
// always, and each capability of `extra_denials` whose flag is true. A
// worker never has a capability its parent lacks.
RuntimePolicy child_runtime_policy(Runtime& parent,
                                   const std::vector<std::pair<Capability, bool>>& extra_denials);

} // namespace tevo
