#pragma once

// The kernel's random source (getrandom), asked afresh for every request.

#include "common/result.h"

#include <cstddef>
#include <string>

namespace tevo::stdlib::secure {

// Fills the buffer whole, or fails with "Secure random failed: {}".
Result<void> fill_random(unsigned char* out, size_t size);
Result<std::string> random_string(size_t size);

} // namespace tevo::stdlib::secure
