#pragma once

// The objects of std/net/http: UserAgent, Request, Response and CookieJar.
// Each is an object of a class made for it alone; its state lives in its
// fields, which every method reads and writes one by one (a field of the
// wrong kind counts as absent). Its base value is a Dict copy of the state
// at creation, which nothing reads.

#include "common/result.h"
#include "runtime/stdlib/sdk/native_runtime.h"
#include "runtime/value/value.h"

#include <absl/container/flat_hash_map.h>
#include <string>
#include <string_view>

namespace tevo::stdlib::net_http {

using StateTable = absl::flat_hash_map<std::string, Value>;

// A new object of `class_name` ("UserAgent", "Request", "Response" or
// "CookieJar") with `state` as its fields.
Value object(std::string_view class_name, StateTable state);

// A Request of the method (ASCII upper case) and the URL.
Value request_object(std::string_view method, std::string_view url);

Value response_object(std::string reason, std::string url, std::string content, double status,
                      Value headers);

// The field's value (through its storage form), or null when the object
// has no such field.
const Value* state_field(const Value& object, std::string_view key);
// Sets (or adds) a field.
void set_state_field(const Value& object, std::string_view key, Value value);
// The field's Dict itself, for a write in place; null unless it holds one.
Value* writable_dict_field(const Value& object, std::string_view key);

// A value's HTTP text: Null empty, Booleans "true"/"false", numbers in
// plain decimal ("3", "0.5", "-0", "NaN", "inf"), Strings themselves and
// anything else as it renders.
std::string render_string(const Value& value);

// The String under `key` of a state Dict, copied; else the Runtime error
// "{class_name} internal state missing".
Result<std::string> string_field(const Value& dict, std::string_view key,
                                 std::string_view class_name);

// The Dict behind a value (through a shared cell) when it is a writable
// Dict; null for any other kind.
const Value* as_dict(const Value& value);

} // namespace tevo::stdlib::net_http
