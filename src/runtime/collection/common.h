#pragma once

// What the membership and set operators ask of any collection: membership,
// and union, intersection, difference and subset over the distinct elements
// of Arrays, Bags, Sets and the keys of Dicts and PairLists.

#include "common/result.h"
#include "runtime/value.h"

#include <cstdint>
#include <vector>

namespace tevo::collection::common {

// A hash that agrees with Value::strict_eq: strictly equal values hash
// alike (storage forms answer for what they hold).
uint64_t strict_hash(const Value& value);

// The distinct elements of a set operand, in first-seen order; fails with
// "Set operator expects Array, Dict, Set, Bag, or PairList" for any other
// kind.
Result<std::vector<Value>> coerce_set_like(const Value& operand);

bool collection_contains(const Value& container, const Value& element);
Result<Value> collection_union(const Value& left, const Value& right);
Result<Value> collection_intersection(const Value& left, const Value& right);
Result<Value> collection_difference(const Value& left, const Value& right);
Result<bool> collection_subset(const Value& left, const Value& right);

} // namespace tevo::collection::common
