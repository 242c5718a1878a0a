// The JSON reader: recursive descent over UTF-8 text in one pass. It takes
// the RFC 8259 grammar with three liberties that callers rely on: any
// Unicode white space between tokens, raw control characters inside
// strings, and every number as a 64-bit float (too large becomes an
// infinity, too small zero, never an error).

#include "common/ascii.h"
#include "common/number_text.h"
#include "common/utf8.h"
#include "runtime/stdlib/json/json_text.h"
#include "runtime/value/records.h"

#include <cstdint>
#include <cstring>
#include <fmt/format.h>

namespace tevo::stdlib::json {

namespace {

[[gnu::cold, gnu::noinline]] TevoCoreError decode_error(std::string_view what) {
    return TevoCoreError::thrown(fmt::format("decode failed: {}", what));
}

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

// The byte length of the white-space character of more than one byte at
// `p`, or 0: U+0085, U+00A0, U+1680, U+2000 to U+200A, U+2028, U+2029,
// U+202F, U+205F and U+3000.
size_t unicode_space_length(const unsigned char* p, const unsigned char* end) {
    size_t left = static_cast<size_t>(end - p);
    if (p[0] == 0xC2)
        return left >= 2 && (p[1] == 0x85 || p[1] == 0xA0) ? 2 : 0;
    if (left < 3)
        return 0;
    if (p[0] == 0xE1)
        return p[1] == 0x9A && p[2] == 0x80 ? 3 : 0;
    if (p[0] == 0xE2) {
        if (p[1] == 0x80)
            return (p[2] >= 0x80 && p[2] <= 0x8A) || p[2] == 0xA8 || p[2] == 0xA9 || p[2] == 0xAF
                       ? 3
                       : 0;
        return p[1] == 0x81 && p[2] == 0x9F ? 3 : 0;
    }
    if (p[0] == 0xE3)
        return p[1] == 0x80 && p[2] == 0x80 ? 3 : 0;
    return 0;
}

// A parsed array, object or PairList stored inside another is held in a
// shared cell, as a literal's elements are.
Value stored_element(Value value) {
    if (value.is(Kind::Array) || value.is(Kind::Dict) || value.is(Kind::PairList))
        return make_cell(std::move(value));
    return value;
}

} // namespace

// The reader's state for one text. Strings without escapes are handed out
// as views into the text; those with escapes are built in one scratch
// buffer, valid until the next string is read.
class JsonParser {
public:
    JsonParser(std::string_view text, bool pairlists)
        : m_position(reinterpret_cast<const unsigned char*>(text.data())),
          m_end(m_position + text.size()), m_pairlists(pairlists) {}

    Result<Value> parse_text() {
        Value value = TRY(parse_value(0));
        skip_ws();
        if (m_position != m_end)
            return decode_error("trailing characters");
        return value;
    }

    Result<Value> parse_value(int depth) {
        skip_ws();
        if (m_position == m_end)
            return decode_error("invalid JSON value");
        switch (*m_position) {
        case '"': return Value::string(TRY(parse_string()));
        case '[': return parse_array(depth + 1);
        case '{': return parse_object(depth + 1);
        case 't': return expect_keyword("true", Value::boolean(true));
        case 'f': return expect_keyword("false", Value::boolean(false));
        case 'n': return expect_keyword("null", Value());
        default:
            if (*m_position == '-' || is_digit(*m_position))
                return parse_number();
            return decode_error("invalid JSON value");
        }
    }

    Result<std::string_view> parse_string() {
        if (bump() != '"')
            return decode_error("expected string");
        const unsigned char* run = m_position;
        // The common case: no escape before the closing quote.
        while (m_position != m_end && *m_position != '"' && *m_position != '\\')
            ++m_position;
        if (m_position == m_end)
            return decode_error("unterminated string");
        if (*m_position == '"')
            return view(run, m_position++);
        m_scratch.assign(reinterpret_cast<const char*>(run), m_position - run);
        for (;;) {
            run = m_position;
            while (m_position != m_end && *m_position != '"' && *m_position != '\\')
                ++m_position;
            m_scratch.append(reinterpret_cast<const char*>(run), m_position - run);
            int c = bump();
            if (c == '"')
                return std::string_view(m_scratch);
            if (c < 0)
                return decode_error("unterminated string");
            TRY(parse_escape());
        }
    }

    Result<Value> expect_keyword(std::string_view word, Value value) {
        if (static_cast<size_t>(m_end - m_position) < word.size() ||
            std::memcmp(m_position, word.data(), word.size()) != 0)
            return decode_error("invalid literal");
        m_position += word.size();
        return value;
    }

    // The byte at the position, consumed; -1 at the end of the text. Every
    // caller compares it with an ASCII character, so a byte of a longer
    // character fails the comparison as the character would.
    int bump() {
        if (m_position == m_end)
            return -1;
        return *m_position++;
    }

    // The four characters after "\u" as a 16-bit unit.
    Result<uint32_t> take_n() {
        const unsigned char* start = m_position;
        for (int taken = 0; taken < 4; ++taken) {
            if (m_position == m_end)
                return decode_error("unexpected EOF");
            ++m_position;
            while (m_position != m_end && !utf8::starts_scalar(static_cast<char>(*m_position)))
                ++m_position;
        }
        if (m_position - start != 4)
            return decode_error("bad unicode escape");
        uint32_t unit = 0;
        for (const unsigned char* p = start; p != m_position; ++p) {
            int digit = ascii::hex_digit_value(static_cast<char>(*p));
            if (digit < 0)
                return decode_error("bad unicode escape");
            unit = unit << 4 | static_cast<uint32_t>(digit);
        }
        return unit;
    }

    void skip_ws() {
        while (m_position != m_end) {
            unsigned char c = *m_position;
            if (c == ' ' || (c >= '\t' && c <= '\r')) {
                ++m_position;
            } else if (c < 0x80) {
                return;
            } else if (size_t length = unicode_space_length(m_position, m_end)) {
                m_position += length;
            } else {
                return;
            }
        }
    }

private:
    static std::string_view view(const unsigned char* from, const unsigned char* to) {
        return {reinterpret_cast<const char*>(from), static_cast<size_t>(to - from)};
    }

    // After a backslash.
    Result<void> parse_escape() {
        int c = bump();
        switch (c) {
        case '"':
        case '/':
        case '\\': m_scratch.push_back(static_cast<char>(c)); return {};
        case 'b': m_scratch.push_back('\b'); return {};
        case 'f': m_scratch.push_back('\f'); return {};
        case 'n': m_scratch.push_back('\n'); return {};
        case 'r': m_scratch.push_back('\r'); return {};
        case 't': m_scratch.push_back('\t'); return {};
        case 'u': break;
        case -1: return decode_error("truncated escape");
        default: return decode_error("invalid escape sequence");
        }
        uint32_t unit = TRY(take_n());
        if (unit >= 0xDC00 && unit <= 0xDFFF)
            return decode_error("bad unicode surrogate pair");
        if (unit >= 0xD800 && unit <= 0xDBFF) {
            if (bump() != '\\' || bump() != 'u')
                return decode_error("bad unicode surrogate pair");
            uint32_t low = TRY(take_n());
            if (low < 0xDC00 || low > 0xDFFF)
                return decode_error("bad unicode surrogate pair");
            unit = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
        }
        utf8::append(m_scratch, unit);
        return {};
    }

    Result<Value> parse_number() {
        const unsigned char* start = m_position;
        bool negative = *m_position == '-';
        if (negative)
            ++m_position;
        if (m_position == m_end || !is_digit(*m_position))
            return decode_error("invalid number");
        // Integers of up to 15 digits are exact in a double: read them
        // here, the rest through from_chars.
        uint64_t integer = 0;
        int digits = 0;
        if (*m_position == '0') {
            ++m_position;
            digits = 1;
        } else {
            while (m_position != m_end && is_digit(*m_position)) {
                integer = integer * 10 + static_cast<uint64_t>(*m_position++ - '0');
                ++digits;
            }
        }
        bool plain_integer = true;
        if (m_position != m_end && *m_position == '.') {
            ++m_position;
            if (m_position == m_end || !is_digit(*m_position))
                return decode_error("invalid number");
            while (m_position != m_end && is_digit(*m_position))
                ++m_position;
            plain_integer = false;
        }
        if (m_position != m_end && (*m_position == 'e' || *m_position == 'E')) {
            ++m_position;
            if (m_position != m_end && (*m_position == '+' || *m_position == '-'))
                ++m_position;
            if (m_position == m_end || !is_digit(*m_position))
                return decode_error("invalid exponent");
            while (m_position != m_end && is_digit(*m_position))
                ++m_position;
            plain_integer = false;
        }
        if (plain_integer && digits <= 15) {
            double magnitude = static_cast<double>(integer);
            return Value::number(negative ? -magnitude : magnitude);
        }
        return Value::number(read_decimal_saturating(view(start, m_position)));
    }

    Result<Value> parse_array(int depth) {
        if (depth > kMaxJsonDepth)
            return decode_error("recursion limit exceeded");
        ++m_position; // '['
        skip_ws();
        if (m_position != m_end && *m_position == ']') {
            ++m_position;
            return make_array(Kind::Array, {});
        }
        // Elements gather on one stack shared by every open array, so an
        // array's list is allocated once, at its final size.
        size_t mark = m_elements.size();
        for (;;) {
            Result<Value> element = parse_value(depth);
            if (element.is_error()) {
                m_elements.resize(mark);
                return element.release_error();
            }
            m_elements.push_back(stored_element(element.release_value()));
            skip_ws();
            int c = bump();
            if (c == ',')
                continue;
            if (c == ']')
                break;
            m_elements.resize(mark);
            return decode_error("expected ',' or ']'");
        }
        std::vector<Value> items(std::make_move_iterator(m_elements.begin() + mark),
                                 std::make_move_iterator(m_elements.end()));
        m_elements.resize(mark);
        return make_array(Kind::Array, std::move(items));
    }

    Result<Value> parse_object(int depth) {
        if (depth > kMaxJsonDepth)
            return decode_error("recursion limit exceeded");
        ++m_position; // '{'
        skip_ws();
        bool empty = m_position != m_end && *m_position == '}';
        if (empty)
            ++m_position;
        if (m_pairlists) {
            std::vector<std::pair<std::string, Value>> pairs;
            if (!empty)
                TRY(parse_members(depth, [&](std::string key, Value value) {
                    pairs.emplace_back(std::move(key), std::move(value));
                }));
            return make_pair_list(std::move(pairs));
        }
        auto* buffer = new DictBuffer();
        Value dict = make_dict(Kind::Dict, buffer);
        if (!empty)
            TRY(parse_members(depth, [&](std::string key, Value value) {
                buffer->entries.insert_or_assign(std::move(key), std::move(value));
            }));
        return dict;
    }

    template <typename Store>
    Result<void> parse_members(int depth, Store store) {
        for (;;) {
            skip_ws();
            // A copy: reading the value may reuse the scratch buffer.
            std::string key(TRY(parse_string()));
            skip_ws();
            if (bump() != ':')
                return decode_error("expected ':'");
            Value value = TRY(parse_value(depth));
            store(std::move(key), stored_element(std::move(value)));
            skip_ws();
            int c = bump();
            if (c == ',')
                continue;
            if (c == '}')
                return {};
            return decode_error("expected ',' or '}'");
        }
    }

    const unsigned char* m_position;
    const unsigned char* m_end;
    bool m_pairlists;
    std::string m_scratch;
    std::vector<Value> m_elements;
};

Result<Value> parse_json_text(std::string_view text, bool pairlists) {
    return JsonParser(text, pairlists).parse_text();
}

} // namespace tevo::stdlib::json
