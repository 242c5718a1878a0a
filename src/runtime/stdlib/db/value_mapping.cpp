/*
 * Turns script values into the text, lists and integers a database needs, and turns fetched values
 * back into script values. The three predicates at the top classify a column's type name by
 * substrings and exact names, and coerce_db_value asks them in a fixed order: text, integer,
 * float. A name that none of them takes leaves the value unchanged. No function keeps state
 * between calls.
 */
#include "runtime/stdlib/db/value_mapping.h"

#include "common/ascii.h"
#include "common/number_text.h"
#include "common/utf8.h"
#include "runtime/stdlib/sdk/sdk.h"

#include <cmath>

namespace tevo::stdlib::db {

namespace {

bool contains(std::string_view text, std::string_view part) {
    return text.find(part) != std::string_view::npos;
}

// Type names that hold "int", "tiny" or "bool" without being numbers:
// the string and blob types of MySQL, PostgreSQL's interval, point,
// range and array types.
bool is_text_type(std::string_view type) {
    // Decides for every name with this prefix: "mysql_type_tiny_blob" is text despite its "tiny",
    // while "mysql_type_tiny" falls through to the integer test.
    if (type.starts_with("mysql_type_"))
        return contains(type, "blob") || contains(type, "string") || type == "mysql_type_varchar" ||
               type == "mysql_type_enum" || type == "mysql_type_set" || type == "mysql_type_json" ||
               type == "mysql_type_geometry";
    return type.starts_with('_') || contains(type, "interval") || contains(type, "point") ||
           contains(type, "range");
}

bool is_integer_type(std::string_view type) {
    return contains(type, "int") || type == "oid" || type == "long" || type == "short" ||
           type == "serial" || type == "longlong" || type == "bigserial" || type == "smallserial" ||
           contains(type, "bool") || contains(type, "tiny");
}

bool is_float_type(std::string_view type) {
    return contains(type, "real") || contains(type, "float") || contains(type, "double") ||
           contains(type, "decimal") || contains(type, "numeric");
}

} // namespace

std::string render_string(const Value& value) {
    switch (value.kind()) {
    case Kind::Null: return {};
    case Kind::Boolean: return value.as_boolean() ? "true" : "false";
    case Kind::Number: {
        double number = value.as_number();
        // Negative zero compares equal to 0, so only the sign bit tells them apart.
        if (number == 0 && std::signbit(number))
            return "-0";
        return number_text(number);
    }
    case Kind::String: return std::string(value.text());
    case Kind::BinaryString: return utf8::encode(utf8::decode_lossy(value.text()));
    default: return value.render();
    }
}

std::vector<Value> array_values(const Value& value) {
    const Value& target = through_cells(value);
    return target.is(Kind::Array) ? array_items(target).to_vector() : std::vector<Value>();
}

std::optional<int64_t> integral_value(double number) {
    // Infinity equals its own truncation, so it needs the separate finite test. 2.5 gives nothing,
    // -3.0 gives -3.
    if (!std::isfinite(number) || number != std::trunc(number))
        return std::nullopt;
    // As a double this literal rounds up to 2^63, one past INT64_MAX, so >= keeps that value from
    // the cast below, where it would be undefined behaviour.
    if (number >= 9223372036854775807.0)
        return INT64_MAX;
    if (number <= -9223372036854775808.0)
        return INT64_MIN;
    return static_cast<int64_t>(number);
}

Value text_value(std::string_view bytes) {
    if (utf8::is_valid(bytes))
        return Value::string(bytes);
    return Value::string(utf8::encode(utf8::decode_lossy(bytes)));
}

Value coerce_db_value(const Value& value, std::string_view type_name) {
    // A missing value stays missing: counting it as 0 would make it a value.
    if (value.is(Kind::Null))
        return value;
    std::string type = ascii::lowered(type_name);
    // Must come before the integer test: "interval" and "point" both contain "int".
    if (is_text_type(type))
        return value;
    if (is_integer_type(type)) {
        Result<double> number = value.to_number();
        // Halves round away from zero, 2.5 to 3 and -2.5 to -3; a failed conversion becomes 0, not
        // an error.
        return Value::number(number.is_error() ? 0 : std::round(number.value()));
    }
    if (is_float_type(type)) {
        Result<double> number = value.to_number();
        return Value::number(number.is_error() ? 0 : number.value());
    }
    return value;
}

} // namespace tevo::stdlib::db
