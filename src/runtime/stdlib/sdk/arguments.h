#pragma once

// Argument checks for native entries. The library's usual wording is
// "name() expects …"; a module whose texts differ passes its own.

#include "runtime/stdlib/sdk/module.h"

#include <absl/functional/function_ref.h>
#include <string>
#include <string_view>

namespace tevo::stdlib {

// "{name}() expects {expected} argument{s}" unless exactly `expected` came.
// The check is inline, as every call of many entries makes it.
Result<void> refuse_count(std::string_view name, size_t count, size_t expected);
inline Result<void> expect_count(std::string_view name, size_t count, size_t expected) {
    if (count == expected) [[likely]]
        return {};
    return refuse_count(name, count, expected);
}
inline Result<void> expect_count(const NativeCall& call, size_t expected) {
    return expect_count(call.name, call.arguments.positional.size(), expected);
}

// "{name}() expects between {minimum} and {maximum} arguments" outside
// minimum..maximum.
Result<void> refuse_count_between(std::string_view name, size_t count, size_t minimum,
                                  size_t maximum);
inline Result<void> expect_count_between(std::string_view name, size_t count, size_t minimum,
                                         size_t maximum) {
    if (count >= minimum && count <= maximum) [[likely]]
        return {};
    return refuse_count_between(name, count, minimum, maximum);
}
inline Result<void> expect_count_between(const NativeCall& call, size_t minimum, size_t maximum) {
    return expect_count_between(call.name, call.arguments.positional.size(), minimum, maximum);
}

// A count check in the module's own words: `wording` gives the error text
// and runs only when the count is outside minimum..maximum.
Result<void> expect_count_worded(size_t count, size_t minimum, size_t maximum,
                                 absl::FunctionRef<std::string()> wording);

// The argument at `index`, or Null past the end.
inline Value argument_or_null(const Positional& arguments, size_t index) {
    return index < arguments.size() ? arguments[index] : Value();
}

} // namespace tevo::stdlib
