#pragma once

// The argument and option readers every std/secure method shares. A label
// is the method's name in messages ("PasswordHash.hash"); type errors read
// "TypeException: {label} expects {expected}, got {type}", where an absent
// value counts as Null.

#include "common/result.h"
#include "runtime/stdlib/sdk/native_runtime.h"
#include "runtime/stdlib/sdk/sdk.h"
#include "runtime/value/value.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace tevo::stdlib::secure {

// Argument `index` seen through shared cells; nullptr when absent.
const Value* argument(const Positional& arguments, size_t index);
// The entry `key` of a Dict seen through shared cells; nullptr when absent.
const Value* entry(const Value& dict, std::string_view key);
// An argument that is present and not Null.
inline bool given(const Value* value) {
    return value && !value->is_null();
}
// A plain Dict (the read-only Dict is another kind).
inline bool is_dict(const Value* value) {
    return value && value->is(Kind::Dict);
}

// The count check of methods with optional arguments, a Runtime error:
// "{label} expects zero or one argument" (0, 1), "one or two arguments"
// (1, 2), "two or three arguments" (2, 3), "two to four arguments" (2, 4).
Result<void> argument_count(const Positional& arguments, std::string_view label, size_t minimum,
                            size_t maximum);

TevoCoreError type_error(std::string_view label, std::string_view expected, const Value* got);

// The bytes of a BinaryString, the text of a String, and an owned copy of
// a String's bytes (for passwords, wiped by the caller).
Result<std::string_view> binary_arg(const Value* value, std::string_view label,
                                    std::string_view expected);
Result<std::string_view> string_arg(const Value* value, std::string_view label,
                                    std::string_view expected);
Result<std::string> string_bytes_arg(const Value* value, std::string_view label);

// An options argument: nullptr when absent or Null, the Dict itself, or
// the "Dict options" type error.
Result<const Value*> options_arg(const Value* value, std::string_view label);

// A Number as a signed 64-bit integer, truncated toward zero and
// saturated (NaN gives 0); "{label} internal number missing" otherwise.
Result<int64_t> number_i64(const Value* value, std::string_view label);
// The same reading without the check, for values known to be Numbers.
int64_t saturating_i64(double number);

// A fixed-width signed decimal field of an X.509 time; the sign counts
// toward the width. "{label} expects DER X.509 certificate data" otherwise.
Result<int64_t> parse_i64(std::string_view text, size_t width, std::string_view label);

// A positive whole-number option (from options that are already known to
// be a Dict, or nullptr): the default when the key is absent.
Result<uint64_t> option_positive_integer(const Value* options, std::string_view name,
                                         uint64_t default_value, std::string_view label);

// A length argument of SecureRandom: a non-negative integral Number of at
// most 1 GiB (larger requests fail before anything is allocated).
Result<size_t> random_length(const Value* value, std::string_view label);

// The largest buffer any input may size: random lengths, derived keys.
inline constexpr uint64_t kMaxAllocation = uint64_t{1} << 30;

} // namespace tevo::stdlib::secure
