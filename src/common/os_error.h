#pragma once

// The platform's description of an operating-system error number, through
// the reentrant call: any thread may ask.

#include <string>

namespace tevo {

std::string os_error_description(int os_error_number);

} // namespace tevo
