#pragma once

// The Array kind's methods, and the pieces of them that Sets and Bags use.

#include "runtime/collection/common.h"

#include <span>
#include <string_view>
#include <vector>

namespace tevo::collection {

// Runs the Array method `name` on the receiver (an Array, or a read-only
// Array for the methods that do not change it).
Result<Value> call_array_method(ScriptCalls& runtime, Value& receiver, std::string_view name,
                                std::span<Value> arguments);

// A shuffled copy of the elements, drawn from the operating system's
// random source; "random failed: {}" when it fails.
Result<std::vector<Value>> shuffled_values(std::span<const Value> items);

// Empties an Array, Set or Bag receiver.
void clear_elements(Value& receiver);

// What push and pop do to an Array and what length answers, for callers
// that hold the Array where it lies (the fast path) as for the methods.
// push: each value in storage form, moved in, the items grown amortised.
void push_values(Value& array, std::span<Value> values, bool weak);
// pop: the last item taken out; Null from an empty Array.
Value pop_value(Value& array);
// length: the elements of an Array, a Set or a Bag.
size_t element_count(const Value& elements);

} // namespace tevo::collection
