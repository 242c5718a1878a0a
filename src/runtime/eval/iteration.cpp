// The items a for loop walks, gathered in full before the loop starts (a
// text's characters are read one by one instead), and the next item of an
// iterator.

#include "runtime/collection/common.h"
#include "runtime/eval/characters.h"
#include "runtime/eval/eval_runtime.h"
#include "runtime/object/object.h"
#include "runtime/value/function.h"
#include "runtime/value/records.h"

#include <algorithm>
#include <fmt/format.h>

namespace tevo {

namespace {

// An object whose to_Iterator or to_Array answers another such object is
// followed this many times.
constexpr int kMaxConversions = 64;

// A generator that never throws ExhaustedException would otherwise gather
// items until memory runs out.
constexpr size_t kMaxGeneratedItems = size_t{1} << 24;

// Lets iterable_items tell the normal end of a generator from a real failure.
bool is_exhausted_signal(const TevoCoreError& error) {
    return error.exception_class() == ExceptionClass::Exhausted;
}

std::vector<Value> characters_of(std::string_view text) {
    std::vector<Value> items;
    for (size_t start = 0; start < text.size();) {
        // The end of one character is the start of the next, so the loop relies on character_end
        // giving an offset past start.
        size_t end = runtime::character_end(text, start);
        items.push_back(Value::string(text.substr(start, end - start)));
        start = end;
    }
    return items;
}

} // namespace

Result<std::vector<Value>> EvalRuntime::iterable_items(const Value& value) {
    Value plain = TRY(deref_value(value));
    // Each pass replaces the object with what its conversion method returned, until something
    // other than an object comes out. 64 conversions are allowed; if the 64th still yields an
    // object, the next pass fails.
    for (int conversions = 0; plain.is(Kind::Object); ++conversions) {
        if (conversions == kMaxConversions)
            return TevoCoreError::runtime("for loop iterable conversions nest too deeply");
        auto* object = plain.as<ObjectValue>();
        // to_Iterator wins when the object has both methods.
        const char* method = object_has_method(*object, "to_Iterator") ? "to_Iterator"
                             : object_has_method(*object, "to_Array")  ? "to_Array"
                                                                       : nullptr;
        if (!method)
            return TevoCoreError::runtime(
                fmt::format("for loop iterable is not supported yet: {}", typeof_name(plain)));
        Value converted = TRY(call_object_method(plain, method, {}));
        // The result is dereferenced so that the loop condition and the switch below see the value
        // itself, not a reference to it.
        plain = TRY(deref_value(std::move(converted)));
    }

    switch (plain.kind()) {
    // Null walks as an empty list instead of failing.
    case Kind::Null: return std::vector<Value>();
    case Kind::String: return characters_of(plain.text());
    case Kind::BinaryString: {
        std::vector<Value> items;
        items.reserve(plain.text().size());
        for (char byte : plain.text())
            items.push_back(Value::binary(std::string_view(&byte, 1)));
        return items;
    }
    case Kind::Array:
    case Kind::ReadOnlyArray:
    case Kind::Set:
    // The elements are copied out, so a loop body that adds to or removes from the container
    // doesn't change which items are walked.
    case Kind::Bag: return array_items(plain).to_vector();
    case Kind::Dict:
    case Kind::ReadOnlyDict: {
        // In byte order, sorted once until the Dict next changes.
        auto keys = collection::common::sorted_keys(dict_buffer(plain));
        std::vector<Value> items;
        items.reserve(keys->size());
        for (const KeyText& key : *keys)
            items.push_back(key.as_value());
        return items;
    }
    case Kind::PairList: {
        std::vector<Value> items;
        items.reserve(pair_list_items(plain).size());
        // Only the keys are walked, in list order, and a key that occurs twice is given twice.
        for (const auto& [key, entry] : pair_list_items(plain))
            items.push_back(Value::string(key));
        return items;
    }
    case Kind::Function: {
        Ref<FunctionValue> generator = plain.ref<FunctionValue>();
        std::vector<Value> items;
        for (;;) {
            Result<Value> item = call_function(generator, {});
            // Exhaustion ends the gathering with the items so far, possibly none. Any other error
            // drops them and is passed on.
            if (item.is_error()) {
                if (is_exhausted_signal(item.error()))
                    return items;
                return item.release_error();
            }
            // Checked after the call, so a generator that yields exactly 16777216 items and then
            // signals exhaustion still succeeds; one more item fails.
            if (items.size() == kMaxGeneratedItems)
                return TevoCoreError::runtime(fmt::format(
                    "generator yielded more than {} items without throwing ExhaustedException",
                    kMaxGeneratedItems));
            items.push_back(item.release_value());
        }
    }
    case Kind::Iterator: {
        auto* state = plain.as<IteratorState>();
        std::vector<Value> items;
        for (;;) {
            Result<Value> item = iterator_next(*state);
            // Any error counts as the end here, which holds because exhaustion is the only error
            // iterator_next returns. Gathering moves the state's position to its end, so the same
            // state has nothing left for a later walk.
            if (item.is_error())
                return items;
            items.push_back(item.release_value());
        }
    }
    default:
        return TevoCoreError::runtime(
            fmt::format("for loop iterable is not supported yet: {}", plain.type_name()));
    }
}

Result<Value> EvalRuntime::iterator_next(IteratorState& state) {
    // The position isn't moved on exhaustion, so further calls keep reporting it.
    if (state.position >= state.items.size())
        return TevoCoreError::iterator_exhausted();
    return state.items[state.position++];
}

} // namespace tevo
