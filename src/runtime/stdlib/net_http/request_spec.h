#pragma once

// A user agent and a request, normalised into one request: URL with its
// query, headers, cookie, body, limits and TLS material.

#include "common/result.h"
#include "runtime/stdlib/net_http/transfer.h"
#include "runtime/stdlib/sdk/native_runtime.h"

#include <string>
#include <string_view>

namespace tevo::stdlib::net_http {

struct HttpRequestSpec {
    TransferRequest transfer;
    Value cookie_jar; // the agent's jar object; Null when none
};

// Reads the options of both objects (the request's first where both may
// hold one) and checks everything that can be checked before sending.
Result<HttpRequestSpec> http_request_spec(NativeRuntime& runtime, const Value& agent,
                                          const Value& request);

// Every byte but ASCII letters, digits and "-._~" as "%" and two
// upper-case hexadecimal digits.
std::string percent_encode(std::string_view bytes);

} // namespace tevo::stdlib::net_http
