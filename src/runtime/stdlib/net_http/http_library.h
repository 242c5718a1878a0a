#pragma once

// std/net/http: an HTTP client of user agents, requests built in place,
// responses and cookie jars, blocking or as Tasks, on libcurl.

#include "runtime/stdlib/sdk/module.h"

#include <span>

namespace tevo::stdlib::net_http {

std::span<const ImportPath> import_paths();

} // namespace tevo::stdlib::net_http
