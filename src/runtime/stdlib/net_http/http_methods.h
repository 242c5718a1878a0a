#pragma once

// The constructors and object methods of std/net/http.

#include "runtime/stdlib/native_library.h"

namespace tevo::stdlib::net_http {

Result<Value> construct_user_agent(NativeCall& call);
Result<Value> construct_cookie_jar(NativeCall& call);

// The method's entry, or null when the class does not have it.
NativeEntry user_agent_method(std::string_view method);
NativeEntry request_method(std::string_view method);
NativeEntry cookie_jar_method(std::string_view method);
NativeEntry response_method(std::string_view method);

// "unsupported method '{}' for {}", thrown.
Result<Value> unsupported_method(NativeCall& call);

} // namespace tevo::stdlib::net_http
