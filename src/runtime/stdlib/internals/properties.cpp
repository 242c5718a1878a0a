// Dynamic-scope properties read and written by scripts, and the escape
// character.

#include "runtime/stdlib/internals/internals.h"

#include <cmath>
#include <limits>

namespace tevo::stdlib::internals {

namespace {

// A scope level: negative and NaN read as 0, fractions are cut, and
// anything past the largest count is the largest count.
Result<size_t> level_of(CodeRuntime& runtime, const Value& value) {
    // The conversion can fail, and TRY then returns its error to the script before any property is
    // read or written.
    double number = TRY(runtime.value_to_number(value));
    // NaN needs its own test because every comparison with it is false, and casting NaN to size_t
    // is undefined.
    if (std::isnan(number) || number <= 0)
        return size_t{0};
    // With a 64-bit size_t the limit becomes 2^64 as a double, so everything that passes this test
    // fits the cast below: 2.9 gives 2 and 1e30 gives the largest count.
    if (number >= static_cast<double>(std::numeric_limits<size_t>::max()))
        return std::numeric_limits<size_t>::max();
    return static_cast<size_t>(number);
}

// The view owns nothing, so the argument it came from must stay alive while the key is in use.
Result<std::string_view> key_of(const Value& value, const char* message) {
    if (!value.is_string())
        return TevoCoreError::thrown(message);
    return value.text();
}

} // namespace

Result<Value> ansi_esc(CodeRuntime&, Positional&) {
    return Value::string("\x1b");
}

Result<Value> getprop(CodeRuntime& runtime, Positional& arguments) {
    std::string_view key = TRY(key_of(arguments[0], "getprop key must be String"));
    return runtime.get_special_prop(key);
}

Result<Value> setprop(CodeRuntime& runtime, Positional& arguments) {
    std::string_view key = TRY(key_of(arguments[0], "setprop key must be String"));
    return runtime.set_special_prop(key, arguments[1]);
}

// The level is converted before the key is checked, so when both are bad the script sees the
// level's error.
Result<Value> getupperprop(CodeRuntime& runtime, Positional& arguments) {
    size_t level = TRY(level_of(runtime, arguments[0]));
    std::string_view key = TRY(key_of(arguments[1], "getupperprop key must be String"));
    return runtime.get_special_prop_at_level(level, key);
}

Result<Value> setupperprop(CodeRuntime& runtime, Positional& arguments) {
    size_t level = TRY(level_of(runtime, arguments[0]));
    std::string_view key = TRY(key_of(arguments[1], "setupperprop key must be String"));
    return runtime.set_special_prop_at_level(level, key, arguments[2]);
}

} // namespace tevo::stdlib::internals
