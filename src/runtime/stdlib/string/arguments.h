#pragma once

// How the text functions take their arguments: texts (a String as it is,
// anything else by its display text), counts and integers read from
// numbers, and the messages for wrong argument counts.

#include "runtime/stdlib/sdk/native_runtime.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace tevo::stdlib::string {

// A String argument itself, so that its cached character count and ASCII
// flag come along; any other value as a new String of its display text.
Result<Value> text_argument(NativeRuntime& runtime, const Value& argument);

// A non-negative count or position: clamped below at 0 (NaN counts as 0),
// truncated toward zero, saturating at 2^64 - 1.
Result<uint64_t> count_argument(NativeRuntime& runtime, const Value& argument);

// A number that must be integral, else "{function} expects an integer"
// (NaN and the infinities are not integral); saturates at the ends of the
// signed 64-bit range.
Result<int64_t> integer_argument(NativeRuntime& runtime, const Value& argument,
                                 std::string_view function);

// The texts of wrong argument counts: "{name}() expects two or three
// arguments" and the like ...
std::string count_between_wording(std::string_view name, size_t minimum, size_t maximum);
// ... and "{name}() expects at least one argument" and the like.
std::string count_at_least_wording(std::string_view name, size_t minimum);

} // namespace tevo::stdlib::string
