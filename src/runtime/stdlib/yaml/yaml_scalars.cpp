/*
 * Gives a scalar's text its type, and writes floats back as YAML text. A plain scalar is tried as
 * null, boolean, integer and float in turn and is a string if none fits; a tagged one is tried
 * only as what its tag names, and text that doesn't fit yields no value, which the caller must
 * report. Both ways share the same matchers, which accept a text only as a whole. Integers too
 * large for 64 bits become floats, so an integer match can yield a float node. The functions keep
 * no state between calls.
 */
#include "runtime/stdlib/yaml/yaml_scalars.h"

#include "common/ascii.h"
#include "common/number_text.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

namespace tevo::stdlib::yaml {

namespace {

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}
bool is_octal_digit(char c) {
    return c >= '0' && c <= '7';
}

// True for an empty text, so callers must rule that out themselves.
template <typename Predicate>
bool all_of(std::string_view text, Predicate predicate) {
    for (char c : text)
        if (!predicate(c))
            return false;
    return true;
}

bool is_one_of(std::string_view text, std::initializer_list<std::string_view> words) {
    for (std::string_view word : words)
        if (text == word)
            return true;
    return false;
}

// The empty text counts as null, as for a key with nothing after its colon. Only these spellings
// match: `nULL` stays a string.
bool is_null_text(std::string_view text) {
    return is_one_of(text, {"", "~", "null", "Null", "NULL"});
}

std::optional<bool> boolean_of(std::string_view text) {
    if (is_one_of(text, {"true", "True", "TRUE"}))
        return true;
    if (is_one_of(text, {"false", "False", "FALSE"}))
        return false;
    return std::nullopt;
}

// A non-negative integer from its digits in base 8, 10 or 16: exact within
// 64 bits, else the nearest float.
YamlNode unsigned_integer(std::string_view digits, int base, bool negative) {
    uint64_t value = 0;
    auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value, base);
    // The callers have checked the digits, so the only possible error is a value beyond 64 bits.
    if (error == std::errc()) {
        // Up to 9223372036854775807 the node is an Integer; from there to 18446744073709551615 it
        // is an Unsigned.
        if (!negative && value <= static_cast<uint64_t>(std::numeric_limits<int64_t>::max()))
            return YamlNode::of_integer(static_cast<int64_t>(value));
        if (!negative)
            return YamlNode::of_unsigned(value);
        // Subtracting in unsigned arithmetic avoids signed overflow at the lowest value:
        // -9223372036854775808 has a magnitude of 2^63, which int64_t can't hold as a positive
        // number. One further down becomes a float.
        if (value <= uint64_t{1} << 63)
            return YamlNode::of_integer(static_cast<int64_t>(0 - value));
    }
    double magnitude = 0;
    if (base == 10) {
        magnitude = read_decimal_saturating(digits);
    } else {
        // Octal digits regrouped as hexadecimal, which from_chars rounds
        // correctly.
        std::string hex;
        // Three bits for each octal digit, then four for each hexadecimal one: `17` gives 001111,
        // padded on the left to 00001111, which is `0f`.
        if (base == 8) {
            std::string bits;
            for (char c : digits)
                for (int shift = 2; shift >= 0; --shift)
                    bits += static_cast<char>('0' + (((c - '0') >> shift) & 1));
            // The outer remainder adds nothing when the length is already a multiple of four.
            bits.insert(0, (4 - bits.size() % 4) % 4, '0');
            for (size_t i = 0; i < bits.size(); i += 4)
                hex += "0123456789abcdef"[(bits[i] - '0') * 8 + (bits[i + 1] - '0') * 4 +
                                          (bits[i + 2] - '0') * 2 + (bits[i + 3] - '0')];
            // `hex` is declared outside this block because `digits` now points into it.
            digits = hex;
        }
        std::from_chars(digits.data(), digits.data() + digits.size(), magnitude,
                        std::chars_format::hex);
    }
    return YamlNode::of_float(negative ? -magnitude : magnitude);
}

// [-+]?[0-9]+ | 0o[0-7]+ | 0x[0-9a-fA-F]+
std::optional<YamlNode> integer_of(std::string_view text) {
    // A bare `0o` or `0x` fails the size test and is then refused as decimal. The prefixed forms
    // take no sign, so `-0x1F` is not an integer, and without a prefix a leading zero means
    // nothing: `017` is 17.
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'o' || text[1] == 'x')) {
        std::string_view digits = text.substr(2);
        if (text[1] == 'o' ? all_of(digits, is_octal_digit) : all_of(digits, ascii::is_hex_digit))
            return unsigned_integer(digits, text[1] == 'o' ? 8 : 16, false);
        return std::nullopt;
    }
    bool negative = !text.empty() && text[0] == '-';
    std::string_view digits = text;
    if (!digits.empty() && (digits[0] == '-' || digits[0] == '+'))
        digits.remove_prefix(1);
    // The emptiness test refuses a lone sign, which all_of would let through.
    if (digits.empty() || !all_of(digits, is_digit))
        return std::nullopt;
    return unsigned_integer(digits, 10, negative);
}

// [-+]?(\.[0-9]+|[0-9]+(\.[0-9]*)?)([eE][-+]?[0-9]+)? | [-+]?\.(inf|Inf|INF)
// | \.nan|\.NaN|\.NAN
std::optional<double> float_of(std::string_view text) {
    // Compared before any sign is removed, so `-.nan` is not a float.
    if (is_one_of(text, {".nan", ".NaN", ".NAN"}))
        return std::numeric_limits<double>::quiet_NaN();
    std::string_view body = text;
    bool negative = !body.empty() && body[0] == '-';
    if (!body.empty() && (body[0] == '-' || body[0] == '+'))
        body.remove_prefix(1);
    if (is_one_of(body, {".inf", ".Inf", ".INF"}))
        return negative ? -std::numeric_limits<double>::infinity()
                        : std::numeric_limits<double>::infinity();
    size_t i = 0;
    size_t integer_digits = 0;
    while (i < body.size() && is_digit(body[i]))
        ++i, ++integer_digits;
    size_t fraction_digits = 0;
    if (i < body.size() && body[i] == '.') {
        ++i;
        while (i < body.size() && is_digit(body[i]))
            ++i, ++fraction_digits;
    }
    // One side of the point may be empty, but not both: `1.` and `.5` are floats, `.` and `-` are
    // not.
    if (integer_digits == 0 && fraction_digits == 0)
        return std::nullopt;
    if (i < body.size() && (body[i] == 'e' || body[i] == 'E')) {
        ++i;
        if (i < body.size() && (body[i] == '+' || body[i] == '-'))
            ++i;
        size_t exponent_start = i;
        while (i < body.size() && is_digit(body[i]))
            ++i;
        // An exponent needs a digit: `1e3` is a float, `1e` and `1e+` are not.
        if (i == exponent_start)
            return std::nullopt;
    }
    // Anything left over refuses the text: in `1.2.3` the scan stops at the second point.
    if (i != body.size())
        return std::nullopt;
    // Takes the original text, since `body` has lost its sign.
    return read_decimal_saturating(text);
}

} // namespace

// Expects the tag in its full form, not as `!!int`. None stands for no tag and for an unknown one
// alike.
ScalarTag scalar_tag(std::string_view text) {
    if (text == "!")
        return ScalarTag::NonSpecific;
    constexpr std::string_view kPrefix = "tag:yaml.org,2002:";
    if (!text.starts_with(kPrefix))
        return ScalarTag::None;
    text.remove_prefix(kPrefix.size());
    if (text == "str")
        return ScalarTag::Str;
    if (text == "int")
        return ScalarTag::Int;
    if (text == "float")
        return ScalarTag::Float;
    if (text == "bool")
        return ScalarTag::Bool;
    if (text == "null")
        return ScalarTag::Null;
    return ScalarTag::None;
}

YamlNode resolve_plain_scalar(std::string_view text) {
    // Most plain scalars are words: only a few first characters can begin
    // anything but a string.
    char first = text.empty() ? '\0' : text[0];
    // The null character stands in for an empty text, which has to get as far as is_null_text.
    bool may_be_other = first == '\0' || first == '~' || first == 'n' || first == 'N' ||
                        first == 't' || first == 'T' || first == 'f' || first == 'F' ||
                        first == '.' || first == '-' || first == '+' || is_digit(first);
    if (!may_be_other)
        return YamlNode::of_string(std::string(text));
    if (is_null_text(text))
        return YamlNode::null();
    if (std::optional<bool> boolean = boolean_of(text))
        return YamlNode::of_boolean(*boolean);
    // Must come before float_of, which accepts bare digits too and would turn `12` into 12.0.
    if (std::optional<YamlNode> integer = integer_of(text))
        return std::move(*integer);
    if (std::optional<double> number = float_of(text))
        return YamlNode::of_float(*number);
    return YamlNode::of_string(std::string(text));
}

std::optional<YamlNode> resolve_tagged_scalar(ScalarTag tag, std::string_view text) {
    switch (tag) {
    // No fallback to float: `1.5` tagged as an integer yields no value.
    case ScalarTag::Int: return integer_of(text);
    case ScalarTag::Float: {
        if (std::optional<double> number = float_of(text))
            return YamlNode::of_float(*number);
        // Decimal integers have already matched as floats, so this is for the prefixed forms:
        // `0x10` becomes 16.0.
        if (std::optional<YamlNode> integer = integer_of(text)) {
            if (integer->type == YamlNode::Type::Integer)
                return YamlNode::of_float(static_cast<double>(integer->integer));
            if (integer->type == YamlNode::Type::Unsigned)
                return YamlNode::of_float(static_cast<double>(integer->unsigned_integer));
            return integer;
        }
        return std::nullopt;
    }
    case ScalarTag::Bool:
        if (std::optional<bool> boolean = boolean_of(text))
            return YamlNode::of_boolean(*boolean);
        return std::nullopt;
    case ScalarTag::Null:
        if (is_null_text(text))
            return YamlNode::null();
        return std::nullopt;
    case ScalarTag::None: return resolve_plain_scalar(text);
    case ScalarTag::NonSpecific:
    case ScalarTag::Str: break;
    }
    // Both tags keep the text as it is, so `! 12` is the string "12".
    return YamlNode::of_string(std::string(text));
}

// Appends to `out`, in a form that resolve_plain_scalar reads as a float again, never as an
// integer or a string.
void append_yaml_float(std::string& out, double value) {
    if (std::isnan(value)) {
        out += ".nan";
        return;
    }
    if (std::isinf(value)) {
        out += value < 0 ? "-.inf" : ".inf";
        return;
    }
    // The shortest digits that read back, and where the decimal point
    // falls among them.
    char buffer[32];
    // The sign is left out here and written separately below. 1234.5 gives `1.2345e+03`, hence the
    // digits 12345, an exponent of 3 and a point after 4 digits.
    auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, std::fabs(value),
                                      std::chars_format::scientific);
    std::string_view scientific(buffer, end - buffer);
    size_t e = scientific.find('e');
    std::string digits(scientific.substr(0, e));
    // A single digit comes without a point, as in `5e+00`.
    if (digits.size() > 1)
        digits.erase(1, 1); // the point after the first digit
    int exponent = 0;
    std::string_view exponent_text = scientific.substr(e + 1);
    // from_chars doesn't accept a leading plus sign.
    if (exponent_text[0] == '+')
        exponent_text.remove_prefix(1);
    std::from_chars(exponent_text.data(), exponent_text.data() + exponent_text.size(), exponent);
    int length = static_cast<int>(digits.size());
    int point = exponent + 1;

    // signbit rather than a comparison with 0, so that negative zero is written as `-0.0`.
    if (std::signbit(value))
        out += '-';
    // Whole numbers: 1500 has the digits 15 and its point at 4, so two zeros are added. The
    // closing `.0` keeps it from reading back as an integer. 1e15 is still written out; 1e16, with
    // its point at 17, gets an exponent.
    if (point >= length && point <= 16) {
        out += digits;
        out.append(point - length, '0');
        out += ".0";
    } else if (point > 0 && point <= 16) {
        // The point falls among the digits: 125 with the point at 2 is `12.5`.
        out.append(digits, 0, point);
        out += '.';
        out.append(digits, point);
    } else if (point > -5 && point <= 0) {
        // Small numbers: 0.00012 has the digits 12 and its point at -3, so three zeros follow
        // `0.`. The last power of ten written this way is 0.00001; the next is `1e-6`.
        out += "0.";
        out.append(-point, '0');
        out += digits;
    } else {
        // One digit stands before the point, so the exponent is `point - 1`: 1.5e300 has its point
        // at 301. A single digit gets no point, and `1e16` still reads back as a float because of
        // its exponent.
        out += digits[0];
        if (length > 1) {
            out += '.';
            out.append(digits, 1);
        }
        out += 'e';
        char exponent_buffer[8];
        auto written =
            std::to_chars(exponent_buffer, exponent_buffer + sizeof exponent_buffer, point - 1);
        out.append(exponent_buffer, written.ptr);
    }
}

} // namespace tevo::stdlib::yaml
