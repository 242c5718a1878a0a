#pragma once

// The methods Arrays, Sets and Bags answer alike over their elements. The
// callbacks run on a snapshot, so a callback that changes the receiver
// does not change what is being walked.

#include "runtime/collection/callbacks.h"
#include "runtime/collection/method_table.h"
#include "runtime/value/records.h"

namespace tevo::collection::elements {

Result<Value> length(MethodCall& call);
Result<Value> is_empty(MethodCall& call);
Result<Value> sum(MethodCall& call);
Result<Value> product(MethodCall& call);
Result<Value> to_array(MethodCall& call);
Result<Value> to_iterator(MethodCall& call);
Result<Value> all(MethodCall& call);
Result<Value> any(MethodCall& call);
Result<Value> first(MethodCall& call);
// Sets and Bags sort as an Array of their elements.
Result<Value> sorted_as_array(MethodCall& call);

// map and grep build a collection of the receiver's own kind.
template <common::CollectionTarget::Target Target>
Result<Value> map(MethodCall& call) {
    Value snapshot = call.receiver;
    return map_values(call.runtime, array_items(snapshot), call.arguments, {Target});
}

template <common::CollectionTarget::Target Target>
Result<Value> grep(MethodCall& call) {
    Value snapshot = call.receiver;
    return filter_values(call.runtime, array_items(snapshot), call.arguments, {Target});
}

} // namespace tevo::collection::elements
