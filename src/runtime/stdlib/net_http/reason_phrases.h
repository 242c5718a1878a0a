#pragma once

#include <string_view>

namespace tevo::stdlib::net_http {

// The registered reason phrase of a status code; empty for a code without one.
std::string_view reason_phrase(long status);

} // namespace tevo::stdlib::net_http
