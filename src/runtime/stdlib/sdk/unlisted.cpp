/*
 * Turns the refusal of a method that a class does not list into an error, either a runtime error
 * or a thrown text, as the class's `Unlisted` choice says.
 */
#include "runtime/stdlib/sdk/module.h"

#include <fmt/format.h>

namespace tevo::stdlib {

TevoCoreError unlisted_refusal(Unlisted how, std::string text) {
    if (how == Unlisted::RuntimeError)
        return TevoCoreError::runtime(std::move(text));
    return TevoCoreError::thrown(std::move(text));
}

TevoCoreError unsupported_method(Unlisted how, std::string_view method,
                                 std::string_view class_name) {
    // `fmt::runtime` leaves the shared format text to be checked when it is used; the method name
    // goes in before the class name.
    return unlisted_refusal(how, fmt::format(fmt::runtime(kUnsupportedMethod), method, class_name));
}

} // namespace tevo::stdlib
