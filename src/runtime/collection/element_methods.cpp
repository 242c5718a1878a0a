/*
 * Answers the methods that need nothing but the receiver's elements, seen through array_items. The
 * methods without parameters check the arity before they read anything, while the callback and
 * sorting methods pass their arguments on unchecked to the helper that does the work.
 */
#include "runtime/collection/element_methods.h"

#include "runtime/collection/array.h"

namespace tevo::collection::elements {

namespace {

Result<void> no_arguments(MethodCall& call) {
    return common::require_arity(call.name, call.arguments, 0);
}

} // namespace

Result<Value> length(MethodCall& call) {
    TRY(no_arguments(call));
    return Value::number(static_cast<double>(element_count(call.receiver)));
}

Result<Value> is_empty(MethodCall& call) {
    TRY(no_arguments(call));
    return Value::boolean(array_items(call.receiver).empty());
}

Result<Value> sum(MethodCall& call) {
    TRY(no_arguments(call));
    return Value::number(TRY(common::collection_sum(array_items(call.receiver))));
}

Result<Value> product(MethodCall& call) {
    TRY(no_arguments(call));
    return Value::number(TRY(common::collection_product(array_items(call.receiver))));
}

Result<Value> to_array(MethodCall& call) {
    TRY(no_arguments(call));
    return make_array(Kind::Array, array_items(call.receiver));
}

// The iterator gets its own vector of the elements, so it does not depend on the receiver's buffer
// afterwards.
Result<Value> to_iterator(MethodCall& call) {
    TRY(no_arguments(call));
    return common::make_iterator(array_items(call.receiver).to_vector());
}

// `snapshot` must be a named local: array_items is given it instead of the receiver, which a
// callback may assign to during the walk.
Result<Value> all(MethodCall& call) {
    Value snapshot = call.receiver;
    return all_values(call.runtime, array_items(snapshot), call.arguments);
}

Result<Value> any(MethodCall& call) {
    Value snapshot = call.receiver;
    return any_values(call.runtime, array_items(snapshot), call.arguments);
}

Result<Value> first(MethodCall& call) {
    Value snapshot = call.receiver;
    return first_value(call.runtime, array_items(snapshot), call.arguments);
}

// The method name travels along, so this one function can stand behind several sorting names.
Result<Value> sorted_as_array(MethodCall& call) {
    return call_array_method_on(call.runtime, array_items(call.receiver), call.name,
                                call.arguments);
}

} // namespace tevo::collection::elements
