/*
 * Creates values that own heap records and gives write access to those records. Short texts go
 * inside the Value and longer ones into a StringRecord, whose cached character count and ASCII
 * flag have to change together with its text. Composites are copied on write: a mutable accessor
 * copies a buffer that other values share, points its own value at the copy and returns a
 * reference into it.
 */
#include "runtime/value/value.h"

#include "common/utf8.h"
#include "runtime/value/records.h"

namespace tevo {

namespace {

// Only the contents are copied; a Set's index and a Dict's sorted keys stay with the old buffer,
// and the copy starts without them.
template <typename Buffer>
Buffer& make_unique(Value& v) {
    auto* buffer = v.as<Buffer>();
    if (buffer->strong_count() > 1) {
        auto* copy = new Buffer();
        if constexpr (std::is_same_v<Buffer, ArrayBuffer>)
            copy->items = buffer->items;
        else if constexpr (std::is_same_v<Buffer, DictBuffer>)
            copy->entries = buffer->entries;
        else
            copy->pairs = buffer->pairs;
        v = Value::adopt(v.kind(), copy);
        return *copy;
    }
    return *buffer;
}

// The record of a String held out of line, its text written first when
// it is a derived text not read before.
StringRecord& text_record(HeapObject* pointer) {
    auto* record = static_cast<StringRecord*>(pointer);
    if (!record->written) [[unlikely]] {
        // The cast holds because only DerivedTextRecord clears written. Its constructor counted an
        // empty text, so both cached facts are worked out again.
        auto* derived = static_cast<DerivedTextRecord*>(record);
        derived->text = derived->write_text();
        derived->character_count = utf8::count_scalars(derived->text);
        derived->ascii = derived->character_count == derived->text.size();
        derived->written = true;
    }
    return *record;
}

} // namespace

// The count reads the member text, since t has been moved from. This relies on text being declared
// before character_count, and that before ascii.
StringRecord::StringRecord(std::string t)
    : text(std::move(t)), character_count(utf8::count_scalars(text)),
      ascii(character_count == text.size()) {}

Value Value::text_record_value(Kind kind, std::string_view text) {
    Value v(kind);
    v.m_payload.pointer = new StringRecord(std::string(text));
    return v;
}

Value Value::string(std::string&& text) {
    if (text.size() <= kInlineTextLimit)
        return text_value(Kind::String, text);
    Value v(Kind::String);
    v.m_payload.pointer = new StringRecord(std::move(text));
    return v;
}

Value Value::binary(std::string&& bytes) {
    if (bytes.size() <= kInlineTextLimit)
        return text_value(Kind::BinaryString, bytes);
    Value v(Kind::BinaryString);
    v.m_payload.pointer = new StringRecord(std::move(bytes));
    return v;
}

Value Value::regexp(std::string_view pattern, std::string_view flags) {
    return adopt(Kind::Regexp, new RegexpRecord(std::string(pattern), std::string(flags)));
}

std::string_view Value::record_text() const {
    return text_record(m_payload.pointer).text;
}

size_t Value::character_count() const {
    // Inline texts are counted at each call; a record answers from its cache, after writing a
    // derived text if need be.
    if (m_inline_length != 0)
        return utf8::count_scalars(text());
    return text_record(m_payload.pointer).character_count;
}

bool Value::text_is_ascii() const {
    if (m_inline_length != 0)
        return utf8::is_ascii(text());
    return text_record(m_payload.pointer).ascii;
}

bool Value::append_text_in_place(std::string_view more) {
    if (m_inline_length != 0) {
        std::string_view current = text();
        if (current.size() + more.size() > kInlineTextLimit)
            return false;
        // Inline characters begin two bytes into the Value, so the new ones go right behind the
        // current ones.
        std::memcpy(reinterpret_cast<char*>(this) + 2 + current.size(), more.data(), more.size());
        m_inline_length = static_cast<uint8_t>(m_inline_length + more.size());
        return true;
    }
    // The record is taken without text_record: a derived text is refused before its text is
    // touched, so it need not be written. A shared record is refused too, as its other holders
    // would see the change.
    auto* record = static_cast<StringRecord*>(m_payload.pointer);
    if (record->strong_count() != 1 || record->derived)
        return false;
    size_t added = utf8::count_scalars(more);
    record->text += more;
    record->ascii = record->ascii && added == more.size();
    record->character_count += added;
    return true;
}

Value make_array(Kind kind, ArrayItems items) {
    return Value::adopt(kind, new ArrayBuffer(std::move(items)));
}

Value make_dict(Kind kind, DictBuffer* buffer) {
    return Value::adopt(kind, buffer);
}

Value make_pair_list(std::vector<std::pair<std::string, Value>> pairs) {
    auto* buffer = new PairListBuffer();
    buffer->pairs = std::move(pairs);
    return Value::adopt(Kind::PairList, buffer);
}

Value make_pair(std::string key, Value value) {
    return Value::adopt(Kind::Pair, new PairRecord(std::move(key), std::move(value)));
}

Value make_cell(Value content) {
    return Value::adopt(Kind::Cell, new CellRecord(std::move(content)));
}

Value make_native_function(std::string_view name) {
    return Value::adopt(Kind::NativeFunction, new NameRecord(Symbol::intern(name)));
}

Value make_native_class(std::string_view name) {
    return Value::adopt(Kind::NativeClass, new NameRecord(Symbol::intern(name)));
}

// An unshared buffer keeps its index, so the caller must keep that index in step with the items.
ArrayBuffer& mutable_array_buffer(Value& v) {
    return make_unique<ArrayBuffer>(v);
}

ArrayItems& unshared_array_items(Value& v) {
    ArrayBuffer& buffer = make_unique<ArrayBuffer>(v);
    buffer.index.reset();
    return buffer.items;
}

DictBuffer& mutable_dict(Value& v) {
    DictBuffer& buffer = make_unique<DictBuffer>(v);
    // Dropped at every call, since the caller may add or remove keys through the reference.
    buffer.sorted_keys.reset();
    return buffer;
}
std::vector<std::pair<std::string, Value>>& mutable_pair_list(Value& v) {
    return make_unique<PairListBuffer>(v).pairs;
}

PairRecord& mutable_pair(Value& v) {
    // Copied by hand because PairRecord has no default constructor, which make_unique needs.
    auto* pair = v.as<PairRecord>();
    if (pair->strong_count() > 1) {
        auto* copy = new PairRecord(pair->key, pair->value);
        v = Value::adopt(Kind::Pair, copy);
        return *copy;
    }
    return *pair;
}

} // namespace tevo
