#pragma once

// Sending a request: the user agent's and the request's state become an
// HttpRequestSpec at once (so later changes to either object do not reach
// the request), then the exchange runs, blocking on the interpreter thread
// or as a Task, and its answer becomes a Response.

#include "common/result.h"
#include "runtime/stdlib/sdk/native_runtime.h"

namespace tevo::stdlib::net_http {

Result<Value> execute_http_task(NativeRuntime& runtime, const Value& agent, const Value& request);

// A pending Task that settles with the Response; preparation errors reject it.
Value task_http_request_async(NativeRuntime& runtime, const Value& agent, const Value& request);

} // namespace tevo::stdlib::net_http
