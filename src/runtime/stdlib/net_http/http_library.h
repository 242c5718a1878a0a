#pragma once

// std/net/http: an HTTP client of user agents, requests built in place,
// responses and cookie jars, blocking or as Tasks, on libcurl.

#include "runtime/stdlib/native_library.h"

namespace tevo::stdlib::net_http {

extern const NativeLibrary library;

} // namespace tevo::stdlib::net_http
