/*
 * Checks and converts the arguments of native entries, with errors that carry the caller's label.
 * `argument` and `entry` look a value up and give a null pointer when it is absent; the typed
 * readers take that pointer, so a missing argument and one of the wrong type fail in the same
 * place. Numbers arrive as doubles, and the range checks come before each cast because casting a
 * double out of range is undefined.
 */
#include "runtime/stdlib/secure/arguments.h"

#include <cmath>
#include <fmt/format.h>

namespace tevo::stdlib::secure {

namespace {

// Both powers are exact as doubles, whereas INT64_MAX and UINT64_MAX are not and would round up to
// them.
constexpr double kTwoTo63 = 9223372036854775808.0;
constexpr double kTwoTo64 = 18446744073709551616.0;

bool is_integral(double number) {
    // Infinity equals its own truncation, so it has to be ruled out separately.
    return std::isfinite(number) && std::trunc(number) == number;
}

} // namespace

const Value* argument(const Positional& arguments, size_t index) {
    return index < arguments.size() ? &through_cells(arguments[index]) : nullptr;
}

const Value* entry(const Value& dict, std::string_view key) {
    const auto& entries = dict_buffer(dict).entries;
    auto found = entries.find(absl::string_view(key.data(), key.size()));
    // The pointer leads into the dict's own storage or a cell's, so it must not be used after the
    // dict changes.
    return found == entries.end() ? nullptr : &through_cells(found->second);
}

Result<void> argument_count(const Positional& arguments, std::string_view label, size_t minimum,
                            size_t maximum) {
    return expect_count_worded(arguments.size(), minimum, maximum, [&] {
        // The words end at "four", so `maximum` must not exceed 4. Limits of 1 and 2 read "one or
        // two arguments", 1 and 3 "one to three arguments".
        static constexpr std::string_view kCounts[] = {"zero", "one", "two", "three", "four"};
        std::string_view joiner = maximum - minimum == 1 ? " or " : " to ";
        std::string_view noun = maximum == 1 ? "argument" : "arguments";
        return fmt::format("{} expects {}{}{} {}", label, kCounts[minimum], joiner,
                           kCounts[maximum], noun);
    });
}

TevoCoreError type_error(std::string_view label, std::string_view expected, const Value* got) {
    // An absent argument is reported as Null, as if the script had passed one.
    std::string_view type = got ? got->type_name() : std::string_view("Null");
    return TevoCoreError::thrown_exception(
        ExceptionClass::Type, fmt::format("{} expects {}, got {}", label, expected, type));
}

Result<std::string_view> binary_arg(const Value* value, std::string_view label,
                                    std::string_view expected) {
    if (!value || !value->is(Kind::BinaryString))
        return type_error(label, expected, value);
    // The view points into the value's text and lasts no longer than that; `string_bytes_arg`
    // copies it for callers that need to own the bytes.
    return value->text();
}

Result<std::string_view> string_arg(const Value* value, std::string_view label,
                                    std::string_view expected) {
    if (!value || !value->is_string())
        return type_error(label, expected, value);
    return value->text();
}

Result<std::string> string_bytes_arg(const Value* value, std::string_view label) {
    return std::string(TRY(string_arg(value, label, "String password")));
}

Result<const Value*> options_arg(const Value* value, std::string_view label) {
    // Options left out are a success with a null pointer, which `option_positive_integer` reads as
    // every option being absent.
    if (!given(value))
        return static_cast<const Value*>(nullptr);
    if (!is_dict(value))
        return type_error(label, "Dict options", value);
    return value;
}

int64_t saturating_i64(double number) {
    if (std::isnan(number))
        return 0;
    // The two bounds differ on purpose: 2^63 is one more than INT64_MAX and must be clamped, while
    // -2^63 is exactly INT64_MIN and can be cast.
    if (number >= kTwoTo63)
        return INT64_MAX;
    if (number < -kTwoTo63)
        return INT64_MIN;
    return static_cast<int64_t>(number);
}

Result<int64_t> number_i64(const Value* value, std::string_view label) {
    if (!value || !value->is_number())
        return TevoCoreError::runtime(fmt::format("{} internal number missing", label));
    return saturating_i64(value->as_number());
}

Result<int64_t> parse_i64(std::string_view text, size_t width, std::string_view label) {
    auto failure = [&] {
        return TevoCoreError::thrown(fmt::format("{} expects DER X.509 certificate data", label));
    };
    // The text must fill its field exactly, so a shorter or longer one is refused before any digit
    // is read.
    if (text.size() != width || width == 0)
        return failure();
    bool negative = text[0] == '-';
    size_t start = text[0] == '+' || text[0] == '-' ? 1 : 0;
    // A sign with no digit after it is no number.
    if (start == text.size())
        return failure();
    int64_t value = 0;
    for (size_t i = start; i < text.size(); ++i) {
        if (text[i] < '0' || text[i] > '9')
            return failure();
        // With "-12" and width 3, the loop starts at index 1, `value` goes 1, then 12, and the
        // sign is applied last to give -12.
        value = value * 10 + (text[i] - '0');
    }
    return negative ? -value : value;
}

Result<uint64_t> option_positive_integer(const Value* options, std::string_view name,
                                         uint64_t default_value, std::string_view label) {
    const Value* value = options ? entry(*options, name) : nullptr;
    if (!value)
        return default_value;
    std::string option_label = fmt::format("{} option '{}'", label, name);
    if (!value->is_number() || !is_integral(value->as_number()) || value->as_number() < 0)
        return TevoCoreError::thrown(
            fmt::format("{} expects a non-negative integer", option_label));
    double number = value->as_number();
    // A double cannot tell UINT64_MAX from 2^64, so exactly 2^64 passes here and is clamped to
    // UINT64_MAX in the return below, where a cast would not fit.
    if (number > kTwoTo64)
        return TevoCoreError::thrown(fmt::format("{} length is too large", option_label));
    // Zero gets past the sign check above and is refused here with a wording of its own.
    if (number == 0)
        return TevoCoreError::thrown(
            fmt::format("{} option '{}' expects a positive integer", label, name));
    return number >= kTwoTo64 ? UINT64_MAX : static_cast<uint64_t>(number);
}

Result<size_t> random_length(const Value* value, std::string_view label) {
    // Zero is accepted here, unlike in `option_positive_integer`.
    if (!value || !value->is_number() || !is_integral(value->as_number()) || value->as_number() < 0)
        return TevoCoreError::thrown(fmt::format("{} expects a non-negative integer", label));
    // Compared as doubles, before the cast, so that a huge number is refused instead of being
    // converted to a `size_t` that cannot hold it.
    if (value->as_number() > static_cast<double>(kMaxAllocation))
        return TevoCoreError::thrown(fmt::format("{} length is too large", label));
    return static_cast<size_t>(value->as_number());
}

} // namespace tevo::stdlib::secure
