// The plain text functions: joining, cutting, trimming, padding, tests of
// parts, code points and quoting of pattern characters.

#include "common/text_limits.h"
#include "common/utf8.h"
#include "common/white_space.h"
#include "runtime/stdlib/string/arguments.h"
#include "runtime/stdlib/string/functions.h"
#include "runtime/value/records.h"
#include "runtime/value/text_positions.h"

#include <algorithm>

namespace tevo::stdlib::string {

namespace {

// `a + b`, saturating.
uint64_t saturating_add(uint64_t a, uint64_t b) {
    // Without this, a start of 2 plus a length of UINT64_MAX would wrap to 1, an end before the
    // start.
    return a > UINT64_MAX - b ? UINT64_MAX : a + b;
}

// The characters from `first` up to (not including) `last`, both already
// limited to the text's character count.
Value characters(const Value& text, size_t first, size_t last) {
    // The offsets are in bytes, so the cut falls between characters even where they take several
    // bytes.
    auto [from, to] = runtime::character_offsets(text.text(), text.text_is_ascii(), first, last);
    return Value::string(text.text().substr(from, to - from));
}

// The code point of the character at byte `offset`.
char32_t code_point_at(std::string_view text, size_t offset) {
    char32_t c = utf8::kReplacementCharacter;
    utf8::decode_next(text, offset, c);
    return c;
}

// Two texts, for the tests of parts.
struct TextPair {
    Value text;
    Value part;
};

// The text is converted before the part, and an error in the first leaves the second unconverted.
Result<TextPair> two_texts(NativeRuntime& runtime, const Positional& arguments) {
    Value text = TRY(text_argument(runtime, arguments[0]));
    Value part = TRY(text_argument(runtime, arguments[1]));
    return TextPair{std::move(text), std::move(part)};
}

bool is_pattern_character(char c) {
    // A string_view leaves out the literal's terminating zero, so a zero byte in the text doesn't
    // count as a pattern character.
    static constexpr std::string_view kQuoted = "\"$'()*+./?[\\]^{|}";
    return kQuoted.find(c) != std::string_view::npos;
}

} // namespace

Result<Value> join(NativeRuntime& runtime, Positional& arguments) {
    Value separator = TRY(text_argument(runtime, arguments[0]));
    if (!arguments[1].is(Kind::Array))
        return TevoCoreError::runtime("join() expects an Array as its second argument");
    // A held copy: an element's conversion may run a script that changes
    // the Array, which then writes to a copy of its own.
    Value items = arguments[1];
    const ArrayItems& elements = array_items(items);
    std::string_view gap = separator.text();

    // Elements that are Strings already (the common case) are measured
    // first, so that the text is made at its size once.
    uint64_t size = elements.empty() ? 0 : uint64_t{gap.size()} * (elements.size() - 1);
    // At the first element that isn't a String the measuring stops, and the partial size is then
    // used neither for the limit nor for the reservation. For "a", "b", "c" with the gap ", " the
    // size is 2 * 2 + 3 = 7.
    bool all_strings = true;
    for (const Value& element : elements) {
        if (!element.is_string()) {
            all_strings = false;
            break;
        }
        size += element.text().size();
    }
    const size_t limit = runtime.largest_text();
    if (all_strings && size > limit)
        return text_too_large("join", limit);

    std::string joined;
    if (all_strings)
        joined.reserve(size);
    bool first = true;
    for (const Value& element : elements) {
        Value text = TRY(text_argument(runtime, element));
        size_t added = (first ? 0 : gap.size()) + text.text().size();
        // Tested before each append, so the joined text never passes the limit, even when
        // converted elements couldn't be measured ahead.
        if (joined.size() + added > limit)
            return text_too_large("join", limit);
        if (!first)
            joined += gap;
        first = false;
        joined += text.text();
    }
    return Value::string(std::move(joined));
}

Result<Value> substr(NativeRuntime& runtime, Positional& arguments) {
    Value text = TRY(text_argument(runtime, arguments[0]));
    uint64_t start = TRY(count_argument(runtime, arguments[1]));
    uint64_t count = text.character_count();
    // Returns before the optional length is converted, so an unsuitable length goes unreported
    // when the start is at or past the end.
    if (start >= count)
        return Value::string("");
    uint64_t end = count;
    // Start 1 and length 3 in "hello" give the end min(4, 5) = 4 and so "ell"; a length past the
    // end is cut to the count.
    if (arguments.size() == 3)
        end = std::min(saturating_add(start, TRY(count_argument(runtime, arguments[2]))), count);
    return characters(text, start, end);
}

Result<Value> trim(NativeRuntime& runtime, Positional& arguments) {
    Value text = TRY(text_argument(runtime, arguments[0]));
    std::string_view trimmed = trim_white_space(text.text());
    // An equal size means nothing was trimmed, so the converted text itself is returned and no new
    // one is built.
    if (trimmed.size() == text.text().size())
        return text;
    return Value::string(trimmed);
}

Result<Value> chomp(NativeRuntime& runtime, Positional& arguments) {
    Value text = TRY(text_argument(runtime, arguments[0]));
    std::string_view view = text.text();
    // The pair is tested first, since the single-character test would take only the "\n" and leave
    // the "\r". Just one line ending goes: "a\n\n" becomes "a\n".
    if (view.ends_with("\r\n"))
        return Value::string(view.substr(0, view.size() - 2));
    if (view.ends_with('\n') || view.ends_with('\r'))
        return Value::string(view.substr(0, view.size() - 1));
    return text;
}

// Whole copies of the fill up to the width; a character of the fill that
// would cross the width is left out, so the result may fall short of it
// by the bytes of that character.
Result<Value> pad(NativeRuntime& runtime, Positional& arguments) {
    Value text = TRY(text_argument(runtime, arguments[0]));
    uint64_t width = TRY(count_argument(runtime, arguments[1]));
    // Fill and side are converted before the width is compared, so an error in either is reported
    // even when no padding is needed.
    Value fill =
        arguments.size() > 2 ? TRY(text_argument(runtime, arguments[2])) : Value::string(" ");
    Value side =
        arguments.size() > 3 ? TRY(text_argument(runtime, arguments[3])) : Value::string("right");
    std::string_view body = text.text();
    std::string_view unit = fill.text();
    // The width counts bytes, not characters. This return also keeps the subtraction below from
    // wrapping, and an empty fill from doubling nothing forever.
    if (body.size() >= width || unit.empty())
        return text;
    const size_t limit = runtime.largest_text();
    if (width > limit)
        return text_too_large("pad", limit);

    size_t missing = width - body.size();
    std::string padding(unit);
    padding.reserve(missing + unit.size());
    // The padding doubles by appending its own beginning, which keeps the fill in step because
    // each append starts after whole copies. With "xyz" and 5 bytes missing, 3 bytes grow to 6.
    // The growth stops at the reserved size, at most one fill beyond what is missing.
    while (padding.size() < missing)
        padding.append(padding, 0,
                       std::min(padding.size(), missing + unit.size() - padding.size()));
    size_t cut = missing;
    // Steps back to where a character begins. With the fill "é" (2 bytes) and 3 bytes missing, the
    // padding holds 4 bytes, byte 3 is inside the second "é", and the cut moves to 2. If the
    // padding is exactly as long as needed, the byte read is the string's terminating zero, which
    // may be read.
    while (cut > 0 && !utf8::starts_scalar(padding[cut]))
        --cut;
    padding.resize(cut);

    // Any side other than "left" pads on the right.
    if (side.text() == "left")
        return Value::string(padding.append(body));
    std::string padded;
    padded.reserve(body.size() + padding.size());
    padded.append(body).append(padding);
    return Value::string(std::move(padded));
}

Result<Value> contains(NativeRuntime& runtime, Positional& arguments) {
    TextPair texts = TRY(two_texts(runtime, arguments));
    // An empty part is found at offset 0, so every text contains it.
    return Value::boolean(texts.text.text().find(texts.part.text()) != std::string_view::npos);
}

Result<Value> starts_with(NativeRuntime& runtime, Positional& arguments) {
    TextPair texts = TRY(two_texts(runtime, arguments));
    return Value::boolean(texts.text.text().starts_with(texts.part.text()));
}

Result<Value> ends_with(NativeRuntime& runtime, Positional& arguments) {
    TextPair texts = TRY(two_texts(runtime, arguments));
    return Value::boolean(texts.text.text().ends_with(texts.part.text()));
}

Result<Value> chr(NativeRuntime& runtime, Positional& arguments) {
    int64_t code = TRY(integer_argument(runtime, arguments[0], "chr()"));
    // The range is checked on the signed 64-bit value, before the cast to char32_t could wrap a
    // negative or too large number into range.
    if (code < 0 || code > 0x10FFFF)
        return TevoCoreError::runtime("chr() expects a Unicode code point in 0..0x10FFFF");
    if (code >= 0xD800 && code <= 0xDFFF)
        return TevoCoreError::runtime("chr() rejects surrogate code points");
    return Value::string(utf8::encode(static_cast<char32_t>(code)));
}

Result<Value> ord(NativeRuntime& runtime, Positional& arguments) {
    Value text = TRY(text_argument(runtime, arguments[0]));
    int64_t position =
        arguments.size() > 1 ? TRY(integer_argument(runtime, arguments[1], "ord()")) : 0;
    // An empty text has no characters, so it fails here even with the default position 0.
    if (position < 0 || static_cast<uint64_t>(position) >= text.character_count())
        return TevoCoreError::runtime("ord() index out of range");
    std::string_view view = text.text();
    // In ASCII text the character position is the byte offset, so no walk is needed.
    if (text.text_is_ascii())
        return Value::number(static_cast<unsigned char>(view[static_cast<size_t>(position)]));
    // An empty range from the position to itself is asked for, because just the offset where the
    // character begins is needed.
    auto [offset, end] = runtime::character_offsets(view, false, static_cast<size_t>(position),
                                                    static_cast<size_t>(position));
    return Value::number(code_point_at(view, offset));
}

Result<Value> quotemeta(NativeRuntime& runtime, Positional& arguments) {
    Value text = TRY(text_argument(runtime, arguments[0]));
    std::string_view view = text.text();
    if (std::none_of(view.begin(), view.end(), is_pattern_character))
        return text;
    std::string quoted;
    // Room for one backslash per four bytes is only a guess; a text with more of them makes the
    // string grow.
    quoted.reserve(view.size() + view.size() / 4 + 1);
    for (char c : view) {
        // Each listed character gets a backslash before it, so "a.b" becomes "a\.b"; other bytes,
        // including those of multi-byte characters, are copied as they are.
        if (is_pattern_character(c))
            quoted += '\\';
        quoted += c;
    }
    return Value::string(std::move(quoted));
}

} // namespace tevo::stdlib::string
