#pragma once

// The capabilities a guard may ask `Runtime::is_denied` about, in the order
// of the system table. "js" and "perl" name facilities this system does not
// have.

#include <string_view>

namespace tevo {

inline constexpr std::string_view kCapabilityNames[] = {"fs", "net", "perl", "js", "proc",
                                                        "db", "clib", "gui", "worker"};

} // namespace tevo
