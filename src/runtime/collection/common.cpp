/*
 * Answers membership questions and computes union, intersection, difference and subset over
 * collections of different kinds. Operands are first followed through shared cells and weak forms,
 * then coerce_set_like flattens each into a list of distinct elements, where a Dict or PairList
 * takes part by its keys alone. One operand usually stays a plain list that fixes the order of the
 * result, while the other becomes a DistinctList that is asked about each element. The three
 * combining operators return a new Set, and an operand of an unsuitable kind ends the operation
 * with an error.
 */
#include "runtime/collection/common.h"

#include "runtime/collection/distinct_list.h"
#include "runtime/collection/element_index.h"
#include "runtime/value/records.h"

#include <absl/container/flat_hash_map.h>
#include <absl/container/flat_hash_set.h>
#include <absl/hash/hash.h>
#include <absl/strings/string_view.h>
#include <algorithm>

namespace tevo::collection::common {

namespace {

// Follows shared cells and weak forms to the value they stand for;
// `holder` keeps a resolved weak target alive while the caller looks.
const Value& content_of(const Value& value, Value& holder) {
    // The result may point into holder, so the caller has to keep holder alive and unchanged for
    // as long as it uses the reference. The step limit ends the walk on a chain that loops back on
    // itself; whatever was reached by then is returned.
    const Value* current = &value;
    for (int steps = 0; steps < 64; ++steps) {
        if (current->is(Kind::Cell)) {
            current = &cell_content(*current);
        } else if (is_weak_form(current->kind())) {
            holder = current->resolve_weak_value();
            current = &holder;
        } else {
            break;
        }
    }
    return *current;
}

TevoCoreError not_set_like() {
    return TevoCoreError::runtime("Set operator expects Array, Dict, Set, Bag, or PairList");
}

Value make_set(std::vector<Value> items) {
    return make_array(Kind::Set, std::move(items));
}

// of_distinct gets a list that coerce_set_like has already freed of duplicates.
Result<DistinctList> distinct_operand(const Value& operand) {
    return DistinctList::of_distinct(TRY(coerce_set_like(operand)));
}

// A PairList is scanned from the front, so the cost grows with its length; a Dict is asked through
// its hash table.
bool text_is_key(const Value& container, std::string_view key) {
    if (container.is(Kind::PairList)) {
        const auto& pairs = pair_list_items(container);
        return std::any_of(pairs.begin(), pairs.end(),
                           [&](const auto& pair) { return pair.first == key; });
    }
    return dict_buffer(container).entries.contains(absl::string_view(key.data(), key.size()));
}

} // namespace

Result<std::vector<Value>> coerce_set_like(const Value& operand) {
    Value holder;
    const Value& v = content_of(operand, holder);
    switch (v.kind()) {
    // A read-only Array is an Array to the script (its type name says so),
    // so it takes part like one, as it does in membership.
    case Kind::Array:
    case Kind::ReadOnlyArray:
    case Kind::Bag: return unique_values(array_items(v));
    case Kind::Set: return array_items(v).to_vector();
    case Kind::Dict:
    case Kind::ReadOnlyDict: {
        // Sorted, so that results never depend on the hash table's layout.
        auto keys = sorted_keys(dict_buffer(v));
        std::vector<Value> items;
        items.reserve(keys->size());
        for (const KeyText& key : *keys)
            items.push_back(key.as_value());
        return items;
    }
    case Kind::PairList: {
        std::vector<Value> items;
        // The views point at key text owned by the pair list, so the list must not change during
        // the loop. Keys a, b, a give "a", "b".
        absl::flat_hash_set<std::string_view> seen;
        for (const auto& pair : pair_list_items(v))
            if (seen.insert(pair.first).second)
                items.push_back(Value::string(pair.first));
        return items;
    }
    default: return not_set_like();
    }
}

// Only the container is followed through cells and weak forms. A kind that holds no elements
// answers false instead of failing, unlike the set operators.
bool collection_contains(const Value& container, const Value& element) {
    Value holder;
    const Value& c = content_of(container, holder);
    switch (c.kind()) {
    // The read-only Array answers by its elements like any Array.
    case Kind::Array:
    case Kind::ReadOnlyArray:
    case Kind::Bag:
        for (const Value& item : array_items(c))
            if (item.strict_eq(element))
                return true;
        return false;
    case Kind::Set: return find_element(*c.as<ArrayBuffer>(), element).has_value();
    case Kind::Dict:
    case Kind::ReadOnlyDict:
    case Kind::PairList:
        if (element.is_string())
            return text_is_key(c, element.text());
        // Keys are text, so other elements are rendered first: the number 1 finds the key "1".
        return text_is_key(c, element.render());
    default: return false;
    }
}

// Left's elements come first, then those of right that are new: [1, 2] and [2, 3] give {1, 2, 3}.
// make_set filters nothing itself, so the list must be distinct by then.
Result<Value> collection_union(const Value& left, const Value& right) {
    DistinctList result = TRY(distinct_operand(left));
    std::vector<Value> added = TRY(coerce_set_like(right));
    for (Value& item : added)
        result.add(std::move(item));
    return make_set(result.release());
}

Result<Value> collection_intersection(const Value& left, const Value& right) {
    std::vector<Value> kept = TRY(coerce_set_like(left));
    DistinctList other = TRY(distinct_operand(right));
    // Erasing keeps the survivors in left's order and cannot create duplicates: [3, 1, 2] with [2,
    // 3] gives {3, 2}.
    std::erase_if(kept, [&](const Value& item) { return !other.contains(item); });
    return make_set(std::move(kept));
}

Result<Value> collection_difference(const Value& left, const Value& right) {
    std::vector<Value> kept = TRY(coerce_set_like(left));
    DistinctList other = TRY(distinct_operand(right));
    // Here presence in right removes an element: [1, 2, 3] without [2] leaves {1, 3}.
    std::erase_if(kept, [&](const Value& item) { return other.contains(item); });
    return make_set(std::move(kept));
}

Result<bool> collection_subset(const Value& left, const Value& right) {
    std::vector<Value> items = TRY(coerce_set_like(left));
    DistinctList other = TRY(distinct_operand(right));
    // An empty left is a subset of any operand that can be coerced; right is still converted
    // first, so an unsuitable kind fails even then.
    return std::all_of(items.begin(), items.end(),
                       [&](const Value& item) { return other.contains(item); });
}

} // namespace tevo::collection::common
