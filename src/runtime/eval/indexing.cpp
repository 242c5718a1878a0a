// Reading parts of values: an element by position, a run of elements or
// characters, and an entry by key text. Reads never change the container:
// element results are copies (a shared cell inside a container stays
// shared).

#include "runtime/eval/indexing.h"

#include "runtime/eval/eval_runtime.h"
#include "runtime/object/object.h"
#include "runtime/value/records.h"
#include "runtime/value/text_positions.h"

#include <fmt/format.h>

namespace tevo {

namespace {

// A position counted from the end when negative; nullopt when it falls
// outside 0 .. length - 1.
std::optional<size_t> element_position(int64_t position, size_t length) {
    // With length 5, -1 becomes 4, while -6 becomes -1 and is rejected below.
    if (position < 0)
        position += static_cast<int64_t>(length);
    // The sign is tested first, so the unsigned comparison only sees positions of 0 or more. A
    // length of 0 rejects every position.
    if (position < 0 || static_cast<uint64_t>(position) >= length)
        return std::nullopt;
    return static_cast<size_t>(position);
}

// The bounds of a slice read; the second bound is a length when it is not
// negative and an end counted from the back when it is.
std::pair<size_t, size_t> slice_bounds(size_t length, const std::optional<int64_t>& start,
                                       const std::optional<int64_t>& second) {
    auto n = static_cast<int64_t>(length);
    int64_t s = 0;
    // A start outside the container is clamped, not refused: with n = 5, a start of 9 gives 5 and
    // -7 gives 0.
    if (start)
        s = *start >= 0 ? std::min(*start, n) : std::max<int64_t>(0, n + *start);
    int64_t e = n;
    if (second) {
        // Comparing the length with n - s before adding keeps s + *second from overflowing on a
        // huge length. With n = 5 and s = 1, a second bound of 2 gives the end 3, 10 gives 5 and
        // -1 gives 4.
        if (*second >= 0)
            e = *second >= n - s ? n : s + *second;
        else
            e = std::max<int64_t>(0, n + *second);
    }
    // An end counted from the back can fall before the start, and the two are then swapped: n = 5,
    // start 4 and second -3 give s = 4 and e = 2, so elements 2 and 3 are read. Callers rely on
    // the first bound never exceeding the second when they subtract them.
    return {static_cast<size_t>(std::min(s, e)), static_cast<size_t>(std::max(s, e))};
}

Value text_like(Kind kind, std::string_view text) {
    return kind == Kind::String ? Value::string(text) : Value::binary(text);
}

// The kinds whose elements element_at reads through array_items. Slices take fewer: eval_slice
// refuses Set and Bag.
bool is_list_kind(Kind kind) {
    return kind == Kind::Array || kind == Kind::ReadOnlyArray || kind == Kind::Set ||
           kind == Kind::Bag;
}

} // namespace

Result<Value> EvalRuntime::eval_index(const Value& container_value, const Value& index) {
    // The container is followed before the index is converted, so a failing reference is reported
    // ahead of a bad index. element_at needs this step done, as it follows nothing itself.
    Value container = TRY(deref_value(container_value));
    return runtime::element_at(container, runtime::position_of(TRY(value_to_number(index))));
}

Result<Value> runtime::element_at(const Value& container, int64_t position) {
    Kind kind = container.kind();
    if (kind == Kind::String) {
        std::optional<size_t> p = element_position(position, container.character_count());
        if (!p)
            return Value();
        // Positions count characters but the text is cut by bytes, so the character range p to p +
        // 1 is turned into byte offsets first. A character may take several bytes.
        auto [from, to] =
            runtime::character_offsets(container.text(), container.text_is_ascii(), *p, *p + 1);
        return Value::string(container.text().substr(from, to - from));
    }
    if (kind == Kind::BinaryString) {
        // Here positions are byte positions, so no offset conversion is needed.
        std::optional<size_t> p = element_position(position, container.text().size());
        return p ? Value::binary(container.text().substr(*p, 1)) : Value();
    }
    if (is_list_kind(kind)) {
        const ArrayItems& items = array_items(container);
        std::optional<size_t> p = element_position(position, items.size());
        return p ? items[*p] : Value();
    }
    if (kind == Kind::PairList) {
        const auto& pairs = pair_list_items(container);
        std::optional<size_t> p = element_position(position, pairs.size());
        // The entry is handed out as a pair value built for this read from its key and value.
        return p ? make_pair(pairs[*p].first, pairs[*p].second) : Value();
    }
    return TevoCoreError::runtime("index access requires an indexable value");
}

Result<Value> EvalRuntime::eval_slice(const Value& container_value, const Value& start,
                                      const Value& end) {
    Value container = TRY(deref_value(container_value));
    Kind kind = container.kind();
    // The kind is checked before either bound is converted, so an unsupported container fails
    // without running a conversion.
    if (kind != Kind::String && kind != Kind::BinaryString && kind != Kind::Array &&
        kind != Kind::ReadOnlyArray)
        return TevoCoreError::runtime(
            "slice access requires an Array, String, or BinaryString value");
    // A null bound stays unset, which slice_bounds reads as the start or the end of the container;
    // it is not the same as 0, since a second bound of 0 gives an empty slice.
    std::optional<int64_t> first;
    if (!start.is_null())
        first = runtime::position_of(TRY(value_to_number(start)));
    std::optional<int64_t> second;
    if (!end.is_null())
        second = runtime::position_of(TRY(value_to_number(end)));
    if (kind == Kind::String) {
        auto [s, e] = slice_bounds(container.character_count(), first, second);
        auto [from, to] =
            runtime::character_offsets(container.text(), container.text_is_ascii(), s, e);
        return Value::string(container.text().substr(from, to - from));
    }
    if (kind == Kind::BinaryString) {
        auto [s, e] = slice_bounds(container.text().size(), first, second);
        return text_like(kind, container.text().substr(s, e - s));
    }
    // The items and their length are looked up only after both bounds are converted, because a
    // conversion may run script code that changes the Array.
    const ArrayItems& items = array_items(container);
    auto [s, e] = slice_bounds(items.size(), first, second);
    // The run is copied into a new Array, and a slice of a ReadOnlyArray is a plain Array too.
    return make_array(Kind::Array, std::vector<Value>(items.begin() + s, items.begin() + e));
}

// The container must already be dereferenced: a Ref or Cell passed here ends in the default error.
// For the kinds handled, an unknown key gives null, so callers can't tell it from an entry that
// holds null.
Result<Value> EvalRuntime::eval_dict_access(const Value& container, std::string_view key) {
    switch (container.kind()) {
    case Kind::Dict:
    case Kind::ReadOnlyDict: {
        const auto& entries = dict_buffer(container).entries;
        auto found = entries.find(absl::string_view(key.data(), key.size()));
        return found == entries.end() ? Value() : found->second;
    }
    case Kind::PairList:
        // Entries are searched in list order, so the first of several entries with the same key
        // wins.
        for (const auto& [name, value] : pair_list_items(container))
            if (name == key)
                return value;
        return Value();
    case Kind::Pair: {
        // A Pair answers to this one key, with a two-element Array of its key and value.
        if (key != "pair")
            return Value();
        const PairRecord& pair = pair_record(container);
        return make_array(Kind::Array, {Value::string(pair.key), pair.value});
    }
    case Kind::Object: {
        auto* object = container.as<ObjectValue>();
        // Fields come first, then methods, then nested classes, so a field hides a method of the
        // same name.
        if (Value* field = object->find_field(std::string_view(key)))
            return *field;
        // A name that was never interned names no method or class.
        Symbol name = Symbol::find(key);
        if (!name)
            return Value();
        if (find_method(*object->klass, name)) {
            // A failed bind is not reported; the search goes on to the nested classes.
            Result<Value> bound = marshal_bind_method(container, key);
            if (!bound.is_error())
                return bound.release_value();
        }
        auto nested = object->klass->body().nested_classes.find(name);
        return nested == object->klass->body().nested_classes.end() ? Value() : nested->second;
    }
    case Kind::UserClass: {
        auto* klass = container.as<UserClassValue>();
        Symbol name = Symbol::find(key);
        if (!name)
            return Value();
        // Instance methods are tried before static ones and nested classes last. The method is
        // returned without a receiver, unlike the Object case, which binds it to the object.
        if (auto method = klass->body().methods.find(name); method != klass->body().methods.end())
            return Value::from(Kind::Method, method->second);
        if (auto method = klass->body().static_methods.find(name);
            method != klass->body().static_methods.end())
            return Value::from(Kind::Method, method->second);
        auto nested = klass->body().nested_classes.find(name);
        return nested == klass->body().nested_classes.end() ? Value() : nested->second;
    }
    default: return TevoCoreError::runtime("dict access requires a Dict or object value");
    }
}

} // namespace tevo
