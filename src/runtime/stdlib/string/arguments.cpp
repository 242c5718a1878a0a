/*
 * Converts script values to texts, counts and integers for the string functions, and words their
 * argument count errors. Numbers pass through a double, so each range is checked before the cast,
 * which would be undefined outside it.
 */
#include "runtime/stdlib/string/arguments.h"

#include <cmath>
#include <fmt/format.h>

namespace tevo::stdlib::string {

namespace {

constexpr std::string_view kCountWords[] = {"zero", "one", "two", "three", "four", "five"};

std::string_view count_word(size_t count) {
    return count < std::size(kCountWords) ? kCountWords[count] : "many";
}

} // namespace

Result<Value> text_argument(NativeRuntime& runtime, const Value& argument) {
    if (argument.is_string())
        return argument;
    return Value::string(TRY(runtime.render_value(argument)));
}

Result<uint64_t> count_argument(NativeRuntime& runtime, const Value& argument) {
    double number = TRY(runtime.value_to_number(argument));
    // Written as a negation so that NaN, which fails every comparison, also gives 0.
    if (!(number > 0))
        return 0;
    // This is 2^64, the first double too large; UINT64_MAX itself has no exact double.
    if (number >= 18446744073709551616.0)
        return UINT64_MAX;
    return static_cast<uint64_t>(number);
}

Result<int64_t> integer_argument(NativeRuntime& runtime, const Value& argument,
                                 std::string_view function) {
    double number = TRY(runtime.value_to_number(argument));
    // 2.5, NaN and the infinities stop here, so only whole numbers reach the clamping.
    if (!std::isfinite(number) || number != std::trunc(number))
        return TevoCoreError::runtime(fmt::format("{} expects an integer", function));
    if (number >= 9223372036854775808.0)
        return INT64_MAX;
    if (number <= -9223372036854775808.0)
        return INT64_MIN;
    return static_cast<int64_t>(number);
}

std::string count_between_wording(std::string_view name, size_t minimum, size_t maximum) {
    // Limits 2 and 3 read "two or three", 1 and 3 read "one to three".
    std::string_view joint = maximum == minimum + 1 ? "or" : "to";
    return fmt::format("{}() expects {} {} {} arguments", name, count_word(minimum), joint,
                       count_word(maximum));
}

std::string count_at_least_wording(std::string_view name, size_t minimum) {
    return fmt::format("{}() expects at least {} argument{}", name, count_word(minimum),
                       minimum == 1 ? "" : "s");
}

} // namespace tevo::stdlib::string
