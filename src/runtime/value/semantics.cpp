// Truth, equality, number conversion and the text of values, looking at
// the value alone.

#include "common/ascii.h"
#include "common/number_text.h"
#include "common/scalar_views.h"
#include "common/utf8.h"
#include "common/white_space.h"
#include "runtime/value/class_records.h"
#include "runtime/value/equality.h"
#include "runtime/value/function.h"
#include "runtime/value/records.h"
#include "runtime/value/text_scan.h"
#include "runtime/value/value.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <fmt/format.h>

namespace tevo {

namespace {

// Deeper nesting than this (only reachable through shared cells, since a
// tree is bounded) is not descended into: rendering writes "...".
constexpr size_t kMaxRenderDepth = 1000;

// Follows weak forms and shared cells to the value they stand for.
Value plain_of(const Value& v) {
    // The recursion runs until neither wrapper is left, so a weak handle to a cell that holds an
    // Array ends at the Array itself. A weak handle whose target has died resolves to a default
    // Value, and that is what the caller then works on.
    if (is_weak_form(v.kind()))
        return plain_of(v.resolve_weak_value());
    if (v.is(Kind::Cell))
        return plain_of(cell_content(v));
    return v;
}

// The composites a rendering is inside. One met again inside itself is
// written "...", so a value that holds itself, however often, renders in
// time proportional to its size.
using OpenComposites = std::vector<const void*>;

// Declared ahead because rendering is mutually recursive: render_at picks scalars or composites,
// render_composite writes the brackets, and each item comes back here. All of them append to the
// same kind of buffer and share one stack of open records.
void render_at(const Value& v, std::string& out, OpenComposites& open);

void render_joined(std::span<const Value> items, std::string& out, OpenComposites& open) {
    for (size_t i = 0; i < items.size(); ++i) {
        if (i)
            out += ", ";
        render_at(items[i], out, open);
    }
}

// The kinds that render_at tracks on the open stack and hands to render_composite. The two
// switches must agree: a kind added here without a case there would render as nothing, and one
// added only there would not be reached.
bool is_rendered_composite(Kind kind) {
    switch (kind) {
    case Kind::Array:
    case Kind::ReadOnlyArray:
    case Kind::Set:
    case Kind::Bag:
    case Kind::Dict:
    case Kind::ReadOnlyDict:
    case Kind::PairList:
    case Kind::Pair: return true;
    default: return false;
    }
}

void render_composite(const Value& v, std::string& out, OpenComposites& open);

void render_at(const Value& value_in, std::string& out, OpenComposites& open) {
    // The local copy holds the record for the whole call, so the address pushed on the open stack
    // stays valid until it is popped, even when the value came out of a weak handle.
    Value v = plain_of(value_in);
    if (is_rendered_composite(v.kind())) {
        // Records are matched by address, so two equal but separate arrays are both written out.
        // The size is tested before the push: with a limit of 1000, composites are still entered
        // at sizes 0 to 1000, which makes 1001 nested levels, and the next one becomes "...".
        if (open.size() > kMaxRenderDepth ||
            std::find(open.begin(), open.end(), v.record()) != open.end()) {
            out += "...";
            return;
        }
        open.push_back(v.record());
        render_composite(v, out, open);
        // Popping here makes the stack hold ancestors only, so one array placed twice side by side
        // in a list is written in full both times.
        open.pop_back();
        return;
    }
    switch (v.kind()) {
    case Kind::Null: return;
    case Kind::Boolean: out += boolean_text(v.as_boolean()); return;
    case Kind::Number: append_number_text(out, v.as_number()); return;
    case Kind::String: out += v.text(); return;
    // Unlike a String's text, the bytes are not appended raw: they pass through a decode and an
    // encode first.
    case Kind::BinaryString: out += utf8::encode(utf8::decode_lossy(v.text())); return;
    case Kind::Regexp: out += v.regexp().pattern; return;
    case Kind::Function: out += "<Function>"; return;
    case Kind::NativeFunction:
        fmt::format_to(std::back_inserter(out), "<NativeFunction {}>", native_name(v));
        return;
    case Kind::Method: out += v.as<MethodValue>()->name.view(); return;
    case Kind::Iterator: out += "<Iterator>"; return;
    case Kind::NativeClass:
        fmt::format_to(std::back_inserter(out), "<Class {}>", native_name(v));
        return;
    case Kind::UserClass:
        fmt::format_to(std::back_inserter(out), "<Class {}>",
                       v.as<ModelRecord>()->shown_name().view());
        return;
    case Kind::Trait:
        fmt::format_to(std::back_inserter(out), "<Trait {}>", v.as<TraitValue>()->name.view());
        return;
    case Kind::Object:
        fmt::format_to(std::back_inserter(out), "<{} instance>",
                       v.as<ModelRecord>()->shown_name().view());
        return;
    case Kind::Task: out += "<Task>"; return;
    case Kind::Channel: out += "<Channel>"; return;
    case Kind::CancellationSource: out += "<CancellationSource>"; return;
    case Kind::CancellationToken: out += "<CancellationToken>"; return;
    case Kind::Ref:
    case Kind::AliasRef: out += "<Ref>"; return;
    default: return; // storage forms were followed above
    }
}

void render_composite(const Value& v, std::string& out, OpenComposites& open) {
    switch (v.kind()) {
    case Kind::Array:
    case Kind::ReadOnlyArray:
        out += '[';
        render_joined(array_items(v), out, open);
        out += ']';
        return;
    case Kind::Set:
        out += "<< ";
        render_joined(array_items(v), out, open);
        out += " >>";
        return;
    case Kind::Bag:
        out += "<<< ";
        render_joined(array_items(v), out, open);
        out += " >>>";
        return;
    case Kind::Dict:
    case Kind::ReadOnlyDict: {
        // The table has no order of its own, so each entry is rendered into its own string and the
        // strings are sorted to make the output repeatable. Whole entries are compared, not keys:
        // "a b: 2" comes before "a: 1", because the blank after "a" sorts below the colon,
        // although the key "a" alone sorts before "a b".
        std::vector<std::string> entries;
        entries.reserve(dict_buffer(v).entries.size());
        for (const auto& [key, item] : dict_buffer(v).entries) {
            std::string entry(key.view());
            entry += ": ";
            render_at(item, entry, open);
            entries.push_back(std::move(entry));
        }
        std::sort(entries.begin(), entries.end());
        out += '{';
        for (size_t i = 0; i < entries.size(); ++i) {
            if (i)
                out += ", ";
            out += entries[i];
        }
        out += '}';
        return;
    }
    case Kind::PairList: {
        out += "{{";
        // A pair list is a vector, so its pairs are written in their stored order and repeated
        // keys all appear; no sorting as for a Dict.
        const auto& pairs = pair_list_items(v);
        for (size_t i = 0; i < pairs.size(); ++i) {
            if (i)
                out += ", ";
            out += pairs[i].first;
            out += ": ";
            render_at(pairs[i].second, out, open);
        }
        out += "}}";
        return;
    }
    case Kind::Pair:
        // The key stands in quotes and the value does not: key k with the text v gives new
        // Pair(pair:["k",v]).
        out += "new Pair(pair:[\"";
        out += pair_record(v).key;
        out += "\",";
        render_at(pair_record(v).value, out, open);
        out += "])";
        return;
    default: return;
    }
}

bool equals_ignoring_case(std::string_view text, std::string_view word) {
    // Only text is folded, so word must be given in lower case. The cast to unsigned char is
    // needed because tolower is undefined for negative char values.
    if (text.size() != word.size())
        return false;
    for (size_t i = 0; i < text.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(text[i])) != word[i])
            return false;
    return true;
}

} // namespace

// The float syntax of text conversions: a sign, then "inf", "infinity" or
// "nan" in any case, or digits with an optional point and an optional
// exponent ("e" or "E").
bool reads_as_float(std::string_view text, double* out) {
    // The syntax is checked by hand first and the value is made only at the end, and only when out
    // is given; a null out turns the call into a pure syntax test. When the text is refused, out
    // is left untouched.
    std::string_view body = text;
    bool negative = false;
    if (!body.empty() && (body[0] == '+' || body[0] == '-')) {
        negative = body[0] == '-';
        body.remove_prefix(1);
    }
    if (equals_ignoring_case(body, "inf") || equals_ignoring_case(body, "infinity")) {
        if (out)
            *out = negative ? -HUGE_VAL : HUGE_VAL;
        return true;
    }
    if (equals_ignoring_case(body, "nan")) {
        if (out)
            *out = std::nan("");
        return true;
    }
    size_t i = 0;
    // Digits on both sides of the point are counted together, so "5." and ".5" pass with one digit
    // each, while ".", a lone sign and the empty text fail.
    size_t digits = 0;
    while (i < body.size() && std::isdigit(static_cast<unsigned char>(body[i])))
        ++i, ++digits;
    if (i < body.size() && body[i] == '.') {
        ++i;
        while (i < body.size() && std::isdigit(static_cast<unsigned char>(body[i])))
            ++i, ++digits;
    }
    if (digits == 0)
        return false;
    if (i < body.size() && (body[i] == 'e' || body[i] == 'E')) {
        // An exponent mark must be followed by at least one digit after its optional sign: "1e+5"
        // passes, while "1e" and "1e+" refuse the whole text.
        size_t e = i + 1;
        if (e < body.size() && (body[e] == '+' || body[e] == '-'))
            ++e;
        size_t exponent_digits = 0;
        while (e < body.size() && std::isdigit(static_cast<unsigned char>(body[e])))
            ++e, ++exponent_digits;
        if (exponent_digits == 0)
            return false;
        i = e;
    }
    // Anything left over refuses the text, trailing blanks included, so a caller that allows
    // blanks has to trim first.
    if (i != body.size())
        return false;
    if (out) {
        // from_chars takes no leading "+" and no bare "." forms such as ".5"
        // or "5." in every mode, so it reads a normalised copy.
        std::string normal;
        // A plus sign is dropped and a minus sign put back, then a zero is added on whichever side
        // of the point lacks digits: "+.5" is read as "0.5", "-5." as "-5.0" and "5.e3" as
        // "5.0e3".
        if (negative)
            normal += '-';
        if (body[0] == '.')
            normal += '0';
        normal += body;
        size_t point = normal.find('.');
        if (point != std::string::npos &&
            (point + 1 == normal.size() ||
             !std::isdigit(static_cast<unsigned char>(normal[point + 1]))))
            normal.insert(point + 1, "0");
        double value = 0;
        auto result = std::from_chars(normal.data(), normal.data() + normal.size(), value);
        if (result.ec == std::errc::result_out_of_range) {
            // Overflow to infinity or underflow to zero, by the exponent's sign.
            bool huge = normal.find_first_of("eE") == std::string::npos ||
                        normal[normal.find_first_of("eE") + 1] != '-';
            value = huge ? HUGE_VAL : 0.0;
            if (negative)
                value = -value;
        }
        *out = value;
    }
    return true;
}

namespace {

// "0x", "0b" and "0o" integers in text conversions (the digits may begin
// with one "+"; the value must fit in 128 bits).
std::optional<double> prefixed_integer(std::string_view body) {
    // There are three outcomes. No value means there is no base prefix and the caller should try
    // the float syntax; NaN means a prefix with bad digits or too large a value; anything else is
    // the number. The caller removes the sign in front of the prefix beforehand.
    if (body.size() < 2 || body[0] != '0')
        return std::nullopt;
    int base = 0;
    switch (body[1]) {
    case 'x':
    case 'X': base = 16; break;
    case 'b':
    case 'B': base = 2; break;
    case 'o':
    case 'O': base = 8; break;
    default: return std::nullopt;
    }
    std::string_view digits = body.substr(2);
    if (!digits.empty() && digits[0] == '+')
        digits.remove_prefix(1);
    if (digits.empty())
        return std::nan("");
    unsigned __int128 value = 0;
    const auto max = ~static_cast<unsigned __int128>(0);
    for (char c : digits) {
        // The digit is read as hexadecimal whatever the base and then held against it, so the 2 in
        // "0b12" is refused just as a letter outside the hexadecimal digits is.
        int d = ascii::hex_digit_value(c);
        if (d < 0 || d >= base)
            return std::nan("");
        // Tested before multiplying, since the unsigned product would wrap silently. In base 16
        // with digit 15 the limit is 2^124 - 1: the 32nd "f" meets exactly that value and passes,
        // giving 2^128 - 1, and a 33rd is refused.
        if (value > (max - static_cast<unsigned>(d)) / static_cast<unsigned>(base))
            return std::nan("");
        value = value * static_cast<unsigned>(base) + static_cast<unsigned>(d);
    }
    // A double holds integers exactly only up to 2^53, so larger values that need more bits are
    // rounded here.
    return static_cast<double>(value);
}

} // namespace

bool Value::is_truthy() const {
    // Weak forms are resolved before the switch, since their own kinds would fall to the default
    // and count as true whatever they stand for. A cell likewise answers for its content, so an
    // empty Array is false with or without a cell around it.
    if (is_weak_form(m_kind))
        return resolve_weak_value().is_truthy();
    switch (m_kind) {
    case Kind::Null: return null_truth;
    case Kind::Boolean: return m_payload.boolean;
    case Kind::Number: return number_truth(m_payload.number);
    case Kind::String:
    case Kind::BinaryString: return text_truth(text());
    case Kind::Array:
    case Kind::ReadOnlyArray:
    case Kind::Set:
    case Kind::Bag: return !array_items(*this).empty();
    case Kind::Dict:
    case Kind::ReadOnlyDict: return !dict_buffer(*this).entries.empty();
    case Kind::PairList: return !pair_list_items(*this).empty();
    case Kind::Cell: return cell_content(*this).is_truthy();
    default: return true;
    }
}

bool Value::strict_eq(const Value& other) const {
    return strict_equal(*this, other);
}

bool Value::coerced_eq(const Value& other) const {
    // Both sides are unwrapped first, so a cell or weak form compares as its content. Beyond
    // strict equality only a Boolean against a Number is added: true matches 1 and false matches
    // 0, but true does not match 2. The lambda is tried both ways round to keep the comparison
    // symmetric.
    Value left = plain_of(*this);
    Value right = plain_of(other);
    if (left.strict_eq(right))
        return true;
    auto bool_number = [](const Value& b, const Value& n) {
        return b.is(Kind::Boolean) && n.is_number() &&
               n.as_number() == (b.as_boolean() ? 1.0 : 0.0);
    };
    return bool_number(left, right) || bool_number(right, left);
}

bool Value::is_numeric_comparable() const {
    switch (m_kind) {
    case Kind::Null:
    case Kind::Boolean:
    case Kind::Number: return true;
    // Only the float syntax is tested, with no trimming and no base prefixes: "0x10" answers false
    // here although to_number turns it into 16. Cells and weak forms are not followed and also
    // answer false.
    case Kind::String: return reads_as_float(text(), nullptr);
    default: return false;
    }
}

Result<double> Value::to_number() const {
    if (is_weak_form(m_kind))
        return resolve_weak_value().to_number();
    switch (m_kind) {
    case Kind::Null: return 0.0;
    case Kind::Boolean: return m_payload.boolean ? 1.0 : 0.0;
    case Kind::Number: return m_payload.number;
    case Kind::Cell: return cell_content(*this).to_number();
    case Kind::String: {
        std::string_view trimmed = trim_white_space(text());
        std::string_view body = trimmed;
        // The sign comes off only for the prefix test, because prefixed_integer expects the "0"
        // first. reads_as_float below gets the trimmed text with its sign still on and handles
        // that itself.
        if (!body.empty() && (body[0] == '+' || body[0] == '-'))
            body.remove_prefix(1);
        auto failure = [&] {
            return TevoCoreError::runtime(fmt::format("cannot coerce '{}' to Number", text()));
        };
        if (std::optional<double> prefixed = prefixed_integer(body)) {
            // NaN can only mean a malformed or oversized prefixed integer here, so it is an error;
            // the text "nan" has no prefix and reaches reads_as_float, which accepts it. The sign
            // removed above is applied again: "-0x10" gives -16.
            if (std::isnan(*prefixed))
                return failure();
            return !trimmed.empty() && trimmed[0] == '-' ? -*prefixed : *prefixed;
        }
        double value = 0;
        if (!reads_as_float(trimmed, &value))
            return failure();
        return value;
    }
    default: return TevoCoreError::runtime("value cannot be coerced to Number");
    }
}

void Value::render_into(std::string& out) const {
    // Each rendering starts with an empty stack of open records. The text is appended, so whatever
    // out already holds stays in front.
    OpenComposites open;
    render_at(*this, out, open);
}

std::string Value::render() const {
    std::string out;
    OpenComposites open;
    render_at(*this, out, open);
    return out;
}

} // namespace tevo
