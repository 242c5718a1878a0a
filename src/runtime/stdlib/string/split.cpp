// split: at the matches of a Regexp, at each occurrence of a separator
// text, or into characters when the separator is empty. A limit k keeps at
// most k pieces.

#include "common/utf8.h"
#include "runtime/stdlib/sdk/regexes.h"
#include "runtime/stdlib/string/arguments.h"
#include "runtime/stdlib/string/functions.h"
#include "runtime/value/records.h"

#include <algorithm>
#include <cstring>

namespace tevo::stdlib::string {

namespace {

using Pieces = ArrayItems;

bool room_for_more(const Pieces& pieces, uint64_t limit) {
    return limit == 0 || pieces.size() + 1 < limit;
}

// Without a limit every piece; with one the last piece holds the rest.
Pieces split_at_matches(std::string_view text, const CompiledRegex& regex, uint64_t limit) {
    Pieces pieces;
    size_t start = 0;
    RegexCaptures captures;
    RegexMatches successive(regex, text);
    while (room_for_more(pieces, limit) && successive.next(captures)) {
        pieces.push_back(Value::string(text.substr(start, captures[0].start - start)));
        start = captures[0].end;
    }
    pieces.push_back(Value::string(text.substr(start)));
    return pieces;
}

// A one-byte separator, the common case: counted first (a fast pass), so
// the list is made once, then found with memchr.
Pieces split_at_byte(std::string_view text, char separator, uint64_t limit) {
    size_t count = static_cast<size_t>(std::count(text.begin(), text.end(), separator)) + 1;
    Pieces pieces;
    pieces.reserve(limit == 0 ? count : static_cast<size_t>(std::min<uint64_t>(count, limit)));
    const char* start = text.data();
    const char* end = start + text.size();
    while (room_for_more(pieces, limit)) {
        auto* found = static_cast<const char*>(
            std::memchr(start, separator, static_cast<size_t>(end - start)));
        if (!found)
            break;
        pieces.push_back(
            Value::string(std::string_view(start, static_cast<size_t>(found - start))));
        start = found + 1;
    }
    pieces.push_back(Value::string(std::string_view(start, static_cast<size_t>(end - start))));
    return pieces;
}

Pieces split_at_text(std::string_view text, std::string_view separator, uint64_t limit) {
    if (separator.size() == 1)
        return split_at_byte(text, separator[0], limit);
    Pieces pieces;
    size_t start = 0;
    while (room_for_more(pieces, limit)) {
        size_t found = text.find(separator, start);
        if (found == std::string_view::npos)
            break;
        pieces.push_back(Value::string(text.substr(start, found - start)));
        start = found + separator.size();
    }
    pieces.push_back(Value::string(text.substr(start)));
    return pieces;
}

// One String per character; with a limit only the first k characters.
Pieces split_characters(const Value& text, uint64_t limit) {
    std::string_view view = text.text();
    size_t count = text.character_count();
    size_t kept = limit == 0 ? count : static_cast<size_t>(std::min<uint64_t>(limit, count));
    Pieces pieces;
    pieces.reserve(kept);
    if (text.text_is_ascii()) {
        for (size_t i = 0; i < kept; ++i)
            pieces.push_back(Value::string(view.substr(i, 1)));
        return pieces;
    }
    size_t start = 0;
    for (size_t i = start + 1; pieces.size() < kept; ++i) {
        if (i == view.size() || utf8::starts_scalar(view[i])) {
            pieces.push_back(Value::string(view.substr(start, i - start)));
            start = i;
        }
    }
    return pieces;
}

} // namespace

Result<Value> split(NativeRuntime& runtime, Positional& arguments) {
    Value text = TRY(text_argument(runtime, arguments[0]));
    const Value& separator = arguments[1];
    bool at_matches = separator.is(Kind::Regexp);
    Value separator_text = at_matches ? Value() : TRY(text_argument(runtime, separator));
    uint64_t limit = arguments.size() > 2 ? TRY(count_argument(runtime, arguments[2])) : 0;

    Pieces pieces;
    if (at_matches) {
        const RegexpRecord& pattern = separator.regexp();
        std::shared_ptr<const CompiledRegex> regex =
            TRY(runtime.compile_regex(pattern.pattern, pattern.flags));
        pieces = split_at_matches(text.text(), *regex, limit);
    } else if (separator_text.text().empty()) {
        pieces = split_characters(text, limit);
    } else {
        pieces = split_at_text(text.text(), separator_text.text(), limit);
    }
    return make_array(Kind::Array, std::move(pieces));
}

} // namespace tevo::stdlib::string
