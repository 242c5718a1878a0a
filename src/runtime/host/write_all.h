#pragma once

#include "common/result.h"

#include <string_view>

namespace tevo {

// Writes the whole text to a descriptor, going on after interruptions; a
// failure is the Io error of the operating system's error.
Result<void> write_all(int fd, std::string_view text);

} // namespace tevo
