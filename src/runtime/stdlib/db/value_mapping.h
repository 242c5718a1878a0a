#pragma once

// Script values and database values: the text form used for SQL, ids and
// quoting; parameter lists; the integer reading of numbers; the coercion
// of the typed fetch methods by a column's type name.

#include "runtime/value/value.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tevo::stdlib::db {

// Null "", Booleans "true"/"false", numbers positionally ("-0" for
// negative zero), byte strings as UTF-8 with U+FFFD for bad sequences,
// anything else its rendering.
std::string render_string(const Value& value);

// The elements of an Array (or of a shared cell holding one); nothing for
// any other kind.
std::vector<Value> array_values(const Value& value);

// A finite number equal to its truncation, as a 64-bit integer
// (saturating); nothing for other numbers.
std::optional<int64_t> integral_value(double number);

// Text from a driver: well-formed UTF-8 kept, anything else with U+FFFD
// in place of each bad sequence.
Value text_value(std::string_view bytes);

// The typed fetch: integer-like and float-like column types turn values
// into Numbers; text types and others leave them alone. Null stays Null.
Value coerce_db_value(const Value& value, std::string_view type_name);

} // namespace tevo::stdlib::db
