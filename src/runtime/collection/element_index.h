#pragma once

// Membership in a Set's buffer in O(1): a hash index over its elements,
// built by the first lookup of a large Set and kept up to date by the Set
// operations that add elements. Any other write goes through
// mutable_array_items, which drops the index.
//
// The index hashes only what cannot change while the buffer holds it.
// A shared cell's content can be replaced and a weak reference can lose
// its target, so such elements are not hashed but listed apart and
// compared one by one on every lookup; a plain composite hashes by its
// kind and top-level size, which its own buffer fixes, so a change deep
// inside it (through a cell it holds) never moves it to another bucket.

#include "runtime/value/records.h"
#include "runtime/value/value.h"

#include <optional>

namespace tevo::collection {

// The position of an element strictly equal to `candidate` (the element
// as the first operand), or nothing. Builds the index of a large buffer.
std::optional<size_t> find_element(const ArrayBuffer& buffer, const Value& candidate);

// Appends `stored` to the Set unless a strictly equal element is present,
// keeping the index; answers whether it appended.
bool insert_unique(Value& set, Value stored);

// Appends `stored` to the buffer, keeping its index.
void append_element(ArrayBuffer& buffer, Value stored);

} // namespace tevo::collection
