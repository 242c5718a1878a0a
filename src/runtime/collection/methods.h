#pragma once

// The methods of the built-in collections, reached through the method
// dispatcher. The receiver is the collection's own storage: mutating
// methods change it in place.

#include "runtime/runtime.h"

#include <string_view>

namespace tevo::collection {

Result<Value> call_collection_method(Runtime& runtime, Value& receiver, std::string_view name,
                                     CallArguments&& arguments);

} // namespace tevo::collection
