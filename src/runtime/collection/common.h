#pragma once

// What every collection method family shares: argument checks, index and
// count conversion, element-list helpers, ordered Dict keys, iterators,
// pair-like values; and what the membership and set operators ask of any
// collection.

#include "common/result.h"
#include "runtime/collection/script_calls.h"
#include "runtime/value/key_text.h"
#include "runtime/value/value.h"

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tevo {
struct DictBuffer;
struct FunctionValue;
} // namespace tevo

namespace tevo::collection::common {

// ---- Argument checks ----

// "{}() expects {} argument{}" unless exactly `expected` arguments came.
Result<void> require_arity(std::string_view name, size_t count, size_t expected);
Result<void> require_arity(std::string_view name, std::span<const Value> arguments,
                           size_t expected);
// "{}() expects between {} and {} arguments" outside minimum..maximum.
Result<void> require_arity_range(std::string_view name, size_t count, size_t minimum,
                                 size_t maximum);
Result<void> require_arity_range(std::string_view name, std::span<const Value> arguments,
                                 size_t minimum, size_t maximum);
// No argument: the default; one: its integer reading, 0 at least; more:
// "method expects at most one argument".
Result<uint64_t> optional_count(std::span<const Value> arguments, uint64_t default_count);
// A user function (looked for through shared cells and weak forms), or
// the given error text.
Result<Ref<FunctionValue>> expect_function(const Value& value, std::string_view error_text);
// The elements of a Set (or of a shared cell holding one), or "Set method
// expects a Set argument".
Result<std::vector<Value>> expect_set(const Value& value);
// "{} constructor does not support named arguments here" when any came.
Result<void> refuse_named(std::string_view name, const Named& named);

// ---- Indexes and counts ----

// The integer reading of an index or count argument: what does not
// convert counts as 0, NaN as 0, and the value saturates at the ends of
// the 64-bit range.
int64_t integer_argument(const Value& value);
// The integer reading, plus the length once when negative; the result may
// still fall outside the list.
int64_t signed_index(size_t length, const Value& value);
// `get` on an element list: a copy of the addressed element, else the
// default (Null without one).
Result<Value> collection_get(std::span<const Value> items, std::span<const Value> arguments);

// ---- Element lists ----

// The value in storage form: composites become shared cells; with
// `weak`, reference-counted values are held weakly. An argument the method
// stores and reads no more is given up (moved in), so that a collection
// made for the call is not copied on its way into its cell.
inline Value stored_arg(Value value, bool weak) {
    return Value::stored_with_weak_policy(std::move(value), weak);
}
// The first of each group of strictly equal elements, in order.
std::vector<Value> unique_values(std::span<const Value> items);

// The kind a result list is rewrapped into.
struct CollectionTarget {
    enum Target : uint8_t { Array, Set, Bag };
    Target target;
    // An Array or a Bag holds the list unchanged, a Set its unique values.
    tevo::Value wrap(std::vector<tevo::Value> items) const;
};

Result<double> collection_sum(std::span<const Value> items);
Result<double> collection_product(std::span<const Value> items);

// A Dict's keys in ascending byte order. Cached in the table until it is
// next written, so holders of the list may keep it through later changes.
std::shared_ptr<const std::vector<KeyText>> sorted_keys(const DictBuffer& dict);

// An Iterator value over the items, starting at the first.
Value make_iterator(std::vector<Value> items);

// The key text and a copy of the value of a Pair, of an Array of two or
// more elements, or of a shared cell holding one; else "expected
// Pair-like value".
Result<std::pair<std::string, Value>> expect_pair_like(const Value& value);

// The names of the methods that change their receiver.
bool is_mutating_collection_method(std::string_view name);
// Whether a call of one of them may call back into script code while it
// works, which may look at the receiver meanwhile: a predicate method
// given a user function (or an alias, which may hold one). Given a key or
// an element, `remove` compares values and calls nothing.
bool mutation_runs_callbacks(std::string_view name, std::span<const Value> arguments);
// The kinds whose changed value a mutating method hands back to be stored
// where the receiver came from.
bool is_write_back_kind(Kind kind);

// ---- Pair lists ----

Result<Value> construct_pairlist(const Positional& positional, const Named& named);
Result<Value> construct_pair(const Positional& positional, const Named& named);
bool pairlist_eq(const std::vector<std::pair<std::string, Value>>& left,
                 const std::vector<std::pair<std::string, Value>>& right);

// ---- Membership and set operators ----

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
