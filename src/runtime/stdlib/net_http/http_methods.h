#pragma once

// The constructors and object methods of std/net/http, as its rows
// (library.cpp) reach them. Methods find their object in `call.receiver`.

#include "runtime/stdlib/sdk/sdk.h"

namespace tevo::stdlib::net_http {

Result<Value> construct_user_agent(NativeCall& call);
Result<Value> construct_cookie_jar(NativeCall& call);

// The datum of a row that sends: kInTask when it sends in a task, and for
// a verb its HTTP method.
enum HttpVerb : uint32_t { kGet, kHead, kPost, kPut, kPatch, kDelete, kOptions };
inline constexpr uint32_t kInTask = 0x100;

// UserAgent: the verbs (get, post, … and their _async twins), request,
// build_request and send.
Result<Value> agent_verb(NativeCall& call);
Result<Value> agent_request(NativeCall& call);
Result<Value> agent_build_request(NativeCall& call);
Result<Value> agent_send(NativeCall& call);

// Request: the builders, each returning the request, and send.
Result<Value> request_text_field(NativeCall& call);
Result<Value> request_value_field(NativeCall& call);
Result<Value> request_header(NativeCall& call);
Result<Value> request_headers(NativeCall& call);
Result<Value> request_query(NativeCall& call);
Result<Value> request_json(NativeCall& call);
Result<Value> request_auth_bearer(NativeCall& call);
Result<Value> request_send(NativeCall& call);

// CookieJar
Result<Value> jar_add(NativeCall& call);
Result<Value> jar_clear(NativeCall& call);
Result<Value> jar_cookie_header(NativeCall& call);

// Response: each reads one field as it is now (`response_field` the one
// the call names).
Result<Value> response_status(NativeCall& call);
Result<Value> response_field(NativeCall& call);
Result<Value> response_headers(NativeCall& call);
Result<Value> response_header(NativeCall& call);
Result<Value> response_json(NativeCall& call);
Result<Value> response_success(NativeCall& call);
Result<Value> response_expect_success(NativeCall& call);
Result<Value> response_to_dict(NativeCall& call);

} // namespace tevo::stdlib::net_http
