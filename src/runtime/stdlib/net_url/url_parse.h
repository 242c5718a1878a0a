#pragma once

// Splitting a URL text into its parts, as `parse` returns them.

#include "runtime/value/value.h"

#include <string_view>

namespace tevo::stdlib::net_url {

// A new Dict with the ten keys url, scheme, authority, userinfo, host,
// port, path, query, fragment and query_params. Every text parses: what
// is missing is Null (the path the empty text), nothing is normalised and
// only the query parameters are decoded.
Value parse_url(std::string_view text);

} // namespace tevo::stdlib::net_url
