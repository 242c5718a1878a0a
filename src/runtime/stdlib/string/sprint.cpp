// sprint: each value in turn goes into the first conversion directive of
// the text built so far ("%", an optional "0", a width, a precision, and
// one of c, d, f, s), else into its first "{}", else onto its end.

#include "common/text_limits.h"
#include "common/utf8.h"
#include "runtime/stdlib/string/arguments.h"
#include "runtime/stdlib/string/functions.h"
#include "runtime/stdlib/string/number_format.h"

#include <cmath>
#include <optional>

namespace tevo::stdlib::string {

namespace {

struct Directive {
    size_t start = 0; // the "%"
    size_t end = 0;   // one past the conversion character
    bool zero = false;
    std::optional<uint64_t> width;
    std::optional<uint64_t> precision;
    char conversion = 0;
};

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

// The value of the run of ASCII digits at `i` (moved past it); nothing when
// the run is empty or its value does not fit in 64 bits.
std::optional<uint64_t> read_digits(std::string_view text, size_t& i) {
    size_t start = i;
    uint64_t value = 0;
    bool fits = true;
    for (; i < text.size() && is_digit(text[i]); ++i) {
        uint64_t digit = static_cast<uint64_t>(text[i] - '0');
        if (value > (UINT64_MAX - digit) / 10)
            fits = false;
        else
            value = value * 10 + digit;
    }
    if (i == start || !fits)
        return std::nullopt;
    return value;
}

// A search for the first directive. The walk is bytewise: every byte that
// matters is ASCII, and none of them occurs inside a longer character.
//
// A later search after a directive is replaced need not walk the text
// before it again: the walk reaches the same places and finds nothing
// there, except for an attempt that failed on the directive's "%" as its
// conversion character (such as "%5" before "%d"), whose fate the
// replacement may change. So the next search starts at that attempt, or
// else at the replaced directive.
struct DirectiveSearch {
    std::optional<Directive> directive;
    size_t resume = 0; // where the next search may start once it is replaced
};

DirectiveSearch find_directive(std::string_view text, size_t from) {
    DirectiveSearch search;
    size_t failed_start = std::string_view::npos; // the last attempt that failed
    size_t failed_at = std::string_view::npos;    // and the character it failed on
    size_t i = from;
    while (i < text.size()) {
        if (text[i] != '%') {
            ++i;
            continue;
        }
        if (i + 1 < text.size() && text[i + 1] == '%') {
            i += 2;
            continue;
        }
        Directive directive;
        directive.start = i;
        size_t at = i + 1;
        if (at < text.size() && text[at] == '0') {
            directive.zero = true;
            ++at;
        }
        directive.width = read_digits(text, at);
        if (at < text.size() && text[at] == '.') {
            ++at;
            size_t digits_start = at;
            directive.precision = read_digits(text, at);
            if (at == digits_start)
                directive.precision = 0;
        }
        if (at >= text.size())
            return search;
        char conversion = text[at];
        if (conversion == 'c' || conversion == 'd' || conversion == 'f' || conversion == 's') {
            directive.conversion = conversion;
            directive.end = at + 1;
            search.resume = failed_at == i ? failed_start : i;
            search.directive = directive;
            return search;
        }
        failed_start = i;
        failed_at = at;
        ++i;
    }
    return search;
}

// Blanks in front up to the width (in bytes).
Result<void> pad_formatted(std::string& text, std::optional<uint64_t> width, size_t limit) {
    if (!width || text.size() >= *width)
        return {};
    if (*width > limit)
        return text_too_large("sprint", limit);
    text.insert(0, *width - text.size(), ' ');
    return {};
}

// Zeros after a leading "-" (or in front) up to the width.
Result<void> zero_filled(std::string& text, uint64_t width, size_t limit) {
    if (text.size() >= width)
        return {};
    if (width > limit)
        return text_too_large("sprint", limit);
    text.insert(text.starts_with('-') ? 1 : 0, width - text.size(), '0');
    return {};
}

char32_t character_code(double number) {
    if (!(number > 0))
        return 0;
    double code = number >= 4294967295.0 ? 4294967295.0 : std::trunc(number);
    if (code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
        return utf8::kReplacementCharacter;
    return static_cast<char32_t>(code);
}

Result<void> format_number(const Directive& directive, double number, std::string& piece,
                           size_t limit) {
    switch (directive.conversion) {
    case 'c':
        utf8::append(piece, character_code(number));
        return pad_formatted(piece, directive.width, limit);
    case 'd': append_integer(piece, number); break;
    default: // 'f'
        if (directive.precision) {
            if (fixed_length_bound(*directive.precision) > limit)
                return text_too_large("sprint", limit);
            append_fixed(piece, number, *directive.precision);
        } else {
            append_shortest_fixed(piece, number);
        }
        break;
    }
    if (directive.zero && directive.width)
        return zero_filled(piece, *directive.width, limit);
    return pad_formatted(piece, directive.width, limit);
}

// The text a directive puts in place of the value, into `piece`.
Result<void> format_value(NativeRuntime& runtime, const Directive& directive, const Value& value,
                          std::string& piece, size_t limit) {
    if (directive.conversion == 's') {
        piece += TRY(text_argument(runtime, value)).text();
        return pad_formatted(piece, directive.width, limit);
    }
    return format_number(directive, TRY(runtime.value_to_number(value)), piece, limit);
}

Result<void> splice(std::string& text, size_t start, size_t length, std::string_view piece,
                    size_t limit) {
    if (piece.size() > limit || text.size() - length > limit - piece.size())
        return text_too_large("sprint", limit);
    text.replace(start, length, piece);
    return {};
}

} // namespace

Result<Value> sprint(NativeRuntime& runtime, Positional& arguments) {
    Value format = TRY(text_argument(runtime, arguments[0]));
    std::string text;
    text.reserve(format.text().size() + 16 * (arguments.size() - 1));
    text += format.text();
    const size_t limit = runtime.largest_text();
    std::string piece;
    size_t resume = 0; // where the next search for a directive starts
    for (size_t k = 1; k < arguments.size(); ++k) {
        const Value& value = arguments[k];
        // An object's display text comes first, from its own method, even
        // when a number directive takes it (and an "s" asks it again).
        // Other values give their texts without running anything, so
        // theirs is made only where it is used.
        Value shown;
        if (value.is(Kind::Object))
            shown = TRY(text_argument(runtime, value));
        DirectiveSearch search = find_directive(text, resume);
        if (const std::optional<Directive>& directive = search.directive) {
            piece.clear();
            TRY(format_value(runtime, *directive, value, piece, limit));
            TRY(splice(text, directive->start, directive->end - directive->start, piece, limit));
            resume = search.resume;
            continue;
        }
        if (!shown.is_string())
            shown = TRY(text_argument(runtime, value));
        size_t slot = text.find("{}");
        if (slot != std::string::npos)
            TRY(splice(text, slot, 2, shown.text(), limit));
        else
            TRY(splice(text, text.size(), 0, shown.text(), limit));
        resume = 0;
    }
    return Value::string(std::move(text));
}

} // namespace tevo::stdlib::string
