// index and rindex: plain substring search, with positions counted in
// characters. ASCII texts (whose flag the String caches) need no walk.

#include "common/utf8.h"
#include "runtime/stdlib/string/arguments.h"
#include "runtime/stdlib/string/functions.h"
#include "runtime/value/text_positions.h"

#include <algorithm>

namespace tevo::stdlib::string {

namespace {

// The byte offset at which character `position` (at most the count)
// begins.
size_t offset_of(const Value& text, size_t position) {
    return runtime::character_offsets(text.text(), text.text_is_ascii(), position, position).first;
}

// The character position of byte `offset`, given that character `known`
// begins at byte `known_offset` before it.
size_t position_of(const Value& text, size_t offset, size_t known, size_t known_offset) {
    if (text.text_is_ascii())
        return offset;
    return known + utf8::count_scalars(text.text().substr(known_offset, offset - known_offset));
}

Value position_value(size_t position) {
    return Value::number(static_cast<double>(position));
}

} // namespace

Result<Value> index(NativeRuntime& runtime, Positional& arguments) {
    Value text = TRY(text_argument(runtime, arguments[0]));
    Value needle = TRY(text_argument(runtime, arguments[1]));
    uint64_t start = arguments.size() > 2 ? TRY(count_argument(runtime, arguments[2])) : 0;
    size_t count = text.character_count();
    if (start > count)
        return Value::number(-1);
    size_t from = offset_of(text, start);
    size_t found = text.text().find(needle.text(), from);
    if (found == std::string_view::npos)
        return Value::number(-1);
    return position_value(position_of(text, found, start, from));
}

Result<Value> rindex(NativeRuntime& runtime, Positional& arguments) {
    Value text = TRY(text_argument(runtime, arguments[0]));
    Value needle = TRY(text_argument(runtime, arguments[1]));
    size_t count = text.character_count();
    size_t region = count;
    if (arguments.size() > 2) {
        uint64_t position = TRY(count_argument(runtime, arguments[2]));
        uint64_t needle_count = needle.character_count();
        uint64_t end = position > UINT64_MAX - needle_count ? UINT64_MAX : position + needle_count;
        region = static_cast<size_t>(std::min<uint64_t>(end, count));
    }
    std::string_view searched = text.text();
    if (region < count)
        searched = searched.substr(0, offset_of(text, region));
    size_t found = searched.rfind(needle.text());
    if (found == std::string_view::npos)
        return Value::number(-1);
    return position_value(position_of(text, found, 0, 0));
}

} // namespace tevo::stdlib::string
