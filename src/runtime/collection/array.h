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
Result<std::vector<Value>> shuffled_values(const std::vector<Value>& items);

// Empties an Array, Set or Bag receiver.
void clear_elements(Value& receiver);

} // namespace tevo::collection
