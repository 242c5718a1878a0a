// The JSON writer: every value has a written form. Kinds JSON has no form
// for are written as the string of their text form; Sets and Bags as
// arrays in the order of their elements' texts; read-only Arrays and Dicts
// as the arrays and objects they are.

#include "common/number_text.h"
#include "common/utf8.h"
#include "runtime/stdlib/json/json_text.h"
#include "runtime/stdlib/sdk/collections.h"
#include "runtime/value/records.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <fmt/format.h>

namespace tevo::stdlib::json {

namespace {

[[gnu::cold, gnu::noinline]] TevoCoreError encode_error(std::string_view what) {
    return TevoCoreError::thrown(fmt::format("encode failed: {}", what));
}

// Bytes that end a run of text copied as it is: the quote, the backslash,
// the C0 controls, DEL, and 0xC2, which leads the C1 controls.
constexpr std::array<bool, 256> kStopsRun = [] {
    std::array<bool, 256> table{};
    for (int c = 0; c < 0x20; ++c)
        table[c] = true;
    // 0xC2 also leads plain text such as U+00A9 (C2 A9), so stopping on it only means that
    // append_escaped must look at the next byte.
    table['"'] = table['\\'] = table[0x7F] = table[0xC2] = true;
    return table;
}();

void append_unicode_escape(std::string& out, unsigned code) {
    static constexpr char kHex[] = "0123456789abcdef";
    char escape[6] = {'\\', 'u', '0', '0', kHex[code >> 4], kHex[code & 0xF]};
    out.append(escape, sizeof escape);
}

// Alternates between copying a run of plain bytes in one append and handling the single byte that
// ended it. Bytes of 0x80 and up other than 0xC2 pass through unchanged, so text beyond ASCII
// stays UTF-8 instead of becoming escapes.
void append_escaped(std::string& out, std::string_view text) {
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const auto* end = p + text.size();
    while (p != end) {
        const auto* run = p;
        while (p != end && !kStopsRun[*p])
            ++p;
        out.append(reinterpret_cast<const char*>(run), p - run);
        if (p == end)
            break;
        unsigned char c = *p++;
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\b': out += "\\b"; break;
        case '\t': out += "\\t"; break;
        case '\n': out += "\\n"; break;
        case '\f': out += "\\f"; break;
        case '\r': out += "\\r"; break;
        case 0xC2:
            // U+0080 to U+009F are controls; U+00A0 and up are text.
            if (p != end && *p < 0xA0) {
                append_unicode_escape(out, *p++);
            } else {
                // Only the lead byte is written here. The byte after it stops no run when it is
                // 0xA0 to 0xBF, so the next turn of the loop copies it.
                out += static_cast<char>(c);
            }
            break;
        default: append_unicode_escape(out, c); break;
        }
    }
}

void append_quoted(std::string& out, std::string_view text) {
    out += '"';
    append_escaped(out, text);
    out += '"';
}

// Composites nested past this many shared cells hold themselves.
constexpr int kMaxCellChain = 64;

// Builds one text in m_out by recursion: write_value picks the form, and the container writers
// call it back for what they hold. `indent` grows by two and `depth` by one per container. After a
// failure m_out holds a partial text, which the functions that own the writer never hand out.
class JsonWriter {
public:
    JsonWriter(bool pretty, bool canonical) : m_pretty(pretty), m_canonical(canonical) {}

    std::string& out() { return m_out; }

    Result<void> write_value(const Value& value_in, size_t indent, int depth) {
        const Value* value = &value_in;
        // Cells add nothing to `depth`, so a chain of them needs its own bound, or a cell leading
        // back to itself would loop forever. 64 cells in a row are unwrapped; a 65th fails.
        for (int hops = 0; value->is(Kind::Cell); ++hops) {
            if (hops == kMaxCellChain)
                return encode_error("recursion limit exceeded");
            value = &cell_content(*value);
        }
        switch (value->kind()) {
        case Kind::Null: m_out += "null"; return {};
        case Kind::Boolean: m_out += value->as_boolean() ? "true" : "false"; return {};
        case Kind::Number: return write_number(value->as_number());
        case Kind::String: append_quoted(m_out, value->text()); return {};
        case Kind::BinaryString: write_bytes(value->text()); return {};
        case Kind::Array:
        case Kind::ReadOnlyArray:
            // The check comes before the opening bracket and before the recursion, so a container
            // that holds itself ends in an error, not in stack exhaustion.
            TRY(enter(depth));
            return write_array(array_items(*value), indent, depth + 1);
        case Kind::Set:
        case Kind::Bag:
            TRY(enter(depth));
            // The sorted vector is a temporary that lives until the end of this return statement,
            // which keeps the span write_array takes from it valid.
            return write_array(in_text_order(array_items(*value)), indent, depth + 1);
        case Kind::Dict:
        case Kind::ReadOnlyDict:
            TRY(enter(depth));
            return write_dict(dict_buffer(*value), indent, depth + 1);
        case Kind::PairList:
            TRY(enter(depth));
            return write_pairs(pair_list_items(*value), indent, depth + 1);
        case Kind::Pair: {
            TRY(enter(depth));
            const PairRecord& pair = pair_record(*value);
            // A Pair becomes an object of one member, its key naming its value.
            return write_object(
                1, [&](auto&& member) { return member(pair.key, pair.value); }, indent, depth + 1);
        }
        default: append_quoted(m_out, value->render()); return {};
        }
    }

    // `depth` is the level of the members, with the object itself already counted; no limit is
    // checked here, so that is up to the caller.
    Result<void> write_pairs(const std::vector<std::pair<std::string, Value>>& pairs, size_t indent,
                             int depth) {
        if (!m_canonical)
            return write_object(
                pairs.size(),
                [&](auto&& member) -> Result<void> {
                    for (const auto& [key, item] : pairs)
                        TRY(member(key, item));
                    return {};
                },
                indent, depth);
        // Sorts positions instead of the pairs, which are const and stay untouched. Repeated keys
        // are all written, and the stable sort keeps them in stored order: keys b, a, b give the
        // order 1, 0, 2.
        std::vector<size_t> order(pairs.size());
        for (size_t i = 0; i < order.size(); ++i)
            order[i] = i;
        std::stable_sort(order.begin(), order.end(),
                         [&](size_t a, size_t b) { return pairs[a].first < pairs[b].first; });
        return write_object(
            pairs.size(),
            [&](auto&& member) -> Result<void> {
                for (size_t i : order)
                    TRY(member(pairs[i].first, pairs[i].second));
                return {};
            },
            indent, depth);
    }

private:
    // `depth` is the number of containers already open. The outermost enters with 0 and the
    // deepest allowed with 511, which makes 512 levels, the same count the reader accepts.
    static Result<void> enter(int depth) {
        if (depth >= kMaxJsonDepth)
            return encode_error("recursion limit exceeded");
        return {};
    }

    Result<void> write_number(double number) {
        if (!std::isfinite(number))
            return encode_error("NaN and infinity have no JSON form");
        append_number_text(m_out, number);
        return {};
    }

    // Bytes that are not valid UTF-8 go through a lossy decode and are encoded again, so they are
    // written in altered form instead of failing.
    void write_bytes(std::string_view bytes) {
        if (utf8::is_valid(bytes))
            append_quoted(m_out, bytes);
        else
            append_quoted(m_out, utf8::encode(utf8::decode_lossy(bytes)));
    }

    // Set and Bag elements ordered by their text forms, equal texts in
    // stored order.
    static std::vector<Value> in_text_order(std::span<const Value> items) {
        // Each element is rendered once up front, not at every comparison. The order is that of
        // the texts, so "10" comes before "9".
        std::vector<std::pair<std::string, size_t>> keyed;
        keyed.reserve(items.size());
        for (size_t i = 0; i < items.size(); ++i)
            keyed.emplace_back(items[i].render(), i);
        std::stable_sort(keyed.begin(), keyed.end(),
                         [](const auto& a, const auto& b) { return a.first < b.first; });
        std::vector<Value> ordered;
        ordered.reserve(items.size());
        for (const auto& entry : keyed)
            ordered.push_back(items[entry.second]);
        return ordered;
    }

    void open_line(size_t indent) {
        m_out += '\n';
        m_out.append(indent, ' ');
    }

    // Items sit two blanks deeper than the closing bracket: with `pretty` at indent 0, each item's
    // line begins with two blanks and the bracket's with none. An empty array stays [] in both
    // styles.
    Result<void> write_array(std::span<const Value> items, size_t indent, int depth) {
        m_out += '[';
        for (size_t i = 0; i < items.size(); ++i) {
            if (i)
                m_out += ',';
            if (m_pretty)
                open_line(indent + 2);
            TRY(write_value(items[i], indent + 2, depth));
        }
        if (m_pretty && !items.empty())
            open_line(indent);
        m_out += ']';
        return {};
    }

    Result<void> write_dict(const DictBuffer& dict, size_t indent, int depth) {
        if (!m_canonical)
            return write_object(
                dict.entries.size(),
                [&](auto&& member) -> Result<void> {
                    for (const auto& [key, item] : dict.entries)
                        TRY(member(key, item));
                    return {};
                },
                indent, depth);
        auto keys = sorted_keys(dict);
        return write_object(
            keys->size(),
            [&](auto&& member) -> Result<void> {
                // The keys come from this same dict, so find always hits and its result is used
                // without a check.
                for (const KeyText& key : *keys)
                    TRY(member(key.view(), dict.entries.find(key)->second));
                return {};
            },
            indent, depth);
    }

    // `members` calls the function it is given once per member, in order.
    template <typename Members>
    Result<void> write_object(size_t count, Members members, size_t indent, int depth) {
        // `count` decides only whether the closing brace gets its own line, so it must agree with
        // what `members` delivers; commas depend on `first` alone. A failed member must be
        // returned by `members` at once, as the callers do with TRY.
        m_out += '{';
        bool first = true;
        TRY(members([&](std::string_view key, const Value& item) -> Result<void> {
            if (!first)
                m_out += ',';
            first = false;
            if (m_pretty)
                open_line(indent + 2);
            append_quoted(m_out, key);
            m_out += m_pretty ? ": " : ":";
            return write_value(item, indent + 2, depth);
        }));
        if (m_pretty && count != 0)
            open_line(indent);
        m_out += '}';
        return {};
    }

    bool m_pretty;
    bool m_canonical;
    std::string m_out;
};

} // namespace

Result<std::string> encode_json_value(const Value& value, bool pretty, bool canonical,
                                      size_t indent) {
    JsonWriter writer(pretty, canonical);
    TRY(writer.write_value(value, indent, 0));
    // out() gives a reference, so without the move the whole text would be copied into the result.
    return std::move(writer.out());
}

Result<std::string> encode_json_object(const std::vector<std::pair<std::string, Value>>& members,
                                       bool pretty, bool canonical, size_t indent) {
    JsonWriter writer(pretty, canonical);
    // Starts at depth 1 because this object is itself the first level and write_pairs does not
    // call enter; its members may nest 511 levels further.
    TRY(writer.write_pairs(members, indent, 1));
    return std::move(writer.out());
}

std::string escape_json_string(std::string_view text) {
    std::string out;
    // Escaping never shortens the text, so this is the least space needed, and exactly enough when
    // nothing is escaped.
    out.reserve(text.size());
    append_escaped(out, text);
    return out;
}

} // namespace tevo::stdlib::json
