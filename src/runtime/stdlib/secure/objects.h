#pragma once

// std/secure objects: an empty field table, a class value of their own
// and the state table as base value, an ordinary Dict. Object methods
// re-read and re-check that table on every call.

#include "runtime/value/value.h"

#include <string_view>
#include <utility>
#include <vector>

namespace tevo::stdlib::secure {

using StateTable = std::vector<std::pair<std::string_view, Value>>;

// `class_name` is one of PublicKey, SigningKey, KeyAgreement, Certificate
// and TlsIdentity.
Value native_object(std::string_view class_name, StateTable state);

// The state table of an object of class `class_name` that carries one:
// nullptr for any other value (a script's own class of that name has no
// base value).
const Value* object_state(const Value& value, std::string_view class_name);

// The display text of an object whose state holds secrets: its state
// table rendered with the entries `private`, `key_pem` and `password`
// shown as "<redacted>".
Value redacted_text(const Value& state);

} // namespace tevo::stdlib::secure
