#pragma once

// The entry points of the built-in collections for the method dispatcher
// and for construction by class name.

#include "common/result.h"
#include "runtime/collection/script_calls.h"
#include "runtime/value/value.h"

#include <optional>
#include <string_view>

namespace tevo::collection {

// Runs the method `name` of an Array, read-only Array, Set, Bag, Dict,
// read-only Dict, PairList or Pair receiver. `receiver` is the plain
// collection (a shared cell's content, an object's base): a changing
// method changes it in place through the copy-on-write writers, so the
// caller should hand over the value where it lives, or store it back
// after success. The changing methods of the read-only kinds fail with
// "Cannot modify __system__"; named arguments fail with "{} constructor
// does not support named arguments here"; an unknown name fails with the
// thrown error "unsupported {kind} method '{}'".
Result<Value> call_collection_method(ScriptCalls& runtime, Value& receiver, std::string_view name,
                                     CallArguments&& arguments);

// Whether a receiver of that kind answers the method name.
bool has_collection_method(Kind kind, std::string_view name);

// Constructs Array, Set, Bag, Dict, Pair or PairList by class name;
// nothing for any other name.
std::optional<Result<Value>> construct_collection(ScriptCalls& runtime, std::string_view class_name,
                                                  CallArguments&& arguments);

} // namespace tevo::collection
