// Element-list helpers, ordered Dict keys, iterators and pair-like values.

#include "runtime/collection/common.h"
#include "runtime/collection/distinct_list.h"
#include "runtime/value/function.h"
#include "runtime/value/records.h"

#include <algorithm>

namespace tevo::collection::common {

// The first of several strictly equal elements stays and keeps its place: 3, 1, 3, 2 becomes 3, 1,
// 2.
std::vector<Value> unique_values(std::span<const Value> items) {
    DistinctList list;
    for (const Value& item : items)
        list.add(item);
    return list.release();
}

// Only a Set target drops elements; the other two keep duplicates and their order.
Value CollectionTarget::wrap(std::vector<tevo::Value> items) const {
    switch (target) {
    case Array: return make_array(Kind::Array, std::move(items));
    case Set: return make_array(Kind::Set, unique_values(items));
    case Bag: break;
    }
    return make_array(Kind::Bag, std::move(items));
}

// An empty list sums to 0, and the first element that does not convert to a number ends the sum
// with its error.
Result<double> collection_sum(std::span<const Value> items) {
    double sum = 0;
    for (const Value& item : items)
        sum += TRY(item.to_number());
    return sum;
}

Result<double> collection_product(std::span<const Value> items) {
    // Starting at 1 makes the product of an empty list 1.
    double product = 1;
    for (const Value& item : items)
        product *= TRY(item.to_number());
    return product;
}

// The keys share their texts with the entries: a long one is a count more,
// a short one sixteen bytes.
std::shared_ptr<const std::vector<KeyText>> sorted_keys(const DictBuffer& dict) {
    // The cached list counts as current when its size matches the entries, so a writer that swaps
    // one key for another at an unchanged count has to drop the cache itself.
    if (dict.sorted_keys && dict.sorted_keys->size() == dict.entries.size())
        return dict.sorted_keys;
    auto keys = std::make_shared<std::vector<KeyText>>();
    keys->reserve(dict.entries.size());
    for (const auto& [key, value] : dict.entries)
        keys->push_back(key);
    // Texts compare their bytes as unsigned, so this is byte order.
    std::sort(keys->begin(), keys->end());
    // A rebuild installs a new vector and leaves the old one alone, so a caller still holding the
    // earlier list can go on walking it.
    dict.sorted_keys = std::move(keys);
    return dict.sorted_keys;
}

Value make_iterator(std::vector<Value> items) {
    auto state = Ref<IteratorState>::make();
    state->items = std::move(items);
    return Value::from(Kind::Iterator, std::move(state));
}

// The result holds its own key and value. An Array needs at least two elements and the rest are
// ignored: ["a", 1, 2] gives the key "a" and the value 1. The key is the rendered text of the
// first element, whatever its kind.
Result<std::pair<std::string, Value>> expect_pair_like(const Value& value) {
    const Value& v = value.is(Kind::Cell) ? cell_content(value) : value;
    if (v.is(Kind::Pair))
        return std::pair<std::string, Value>(pair_record(v).key, pair_record(v).value);
    if (v.is(Kind::Array) && array_items(v).size() >= 2) {
        const auto& items = array_items(v);
        return std::pair<std::string, Value>(items[0].render(), items[1]);
    }
    return TevoCoreError::runtime("expected Pair-like value");
}

} // namespace tevo::collection::common
