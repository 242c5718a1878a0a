#pragma once

// The method-call expression `receiver.name(arguments)` once its receiver
// and arguments are evaluated, one rule for both evaluators. A receiver
// that is a variable is read again after the arguments (they may have
// changed it), so that a mutating collection method changes what the
// variable holds; a call through `self` refreshes the method's own field
// names.

#include "common/function_ref.h"
#include "common/names.h"
#include "front/ast.h"
#include "runtime/eval/eval_runtime.h"
#include "runtime/object/model.h"
#include "runtime/value/records.h"

namespace tevo {

// Whether a method call's receiver is a variable, read again after the
// arguments and written back to: any name but `system`.
inline bool receiver_read_again(const ast::Expr* receiver) {
    return ast::is<ast::Identifier>(receiver) &&
           ast::as<ast::Identifier>(receiver)->name != names().system;
}

// A call whose receiver is the variable `variable` holding `value` (read
// again after the arguments) that is not an object: a mutating collection
// method's result is written back to the variable, and a call through
// `self` refreshes the method's own field names.
// `call` runs the method on the value, `scope_of` gives the scope the call
// runs in, asked only when needed.
Result<Value> call_method_of_variable(EvalRuntime& runtime, const ast::Identifier* variable,
                                      Value value, Symbol name,
                                      FunctionRef<Result<Value>(Value&)> call,
                                      FunctionRef<const EnvRef&()> scope_of);

// A method call written at `site` (its receiver's node) on a receiver that
// is no object: through the site's collection method cache where it
// answers, else the way of call_method_in_place.
Result<Value> call_method_at(EvalRuntime& runtime, const void* site, Value& receiver,
                             MethodName name, CallArguments arguments);

// `receiver.name(arguments)`, `value` the receiver as first read. What
// differs between the evaluators is `call`'s, which has:
//   reads_again(), read_again(variable): the variable read again as it is
//     bound (an alias not followed), unless the evaluator knows that
//     nothing since the first read could have changed it;
//   on_object(object), on_value(receiver), on_native_class(klass): the
//     method run on the receiver at the call site, with the arguments;
//   scope(): the scope the call runs in, asked only when needed.
template <typename Call>
[[gnu::always_inline]] inline Result<Value>
call_method_on_receiver(EvalRuntime& runtime, const ast::Expr* receiver, Symbol name, Value& value,
                        Call& call) {
    if (!receiver_read_again(receiver)) {
        if (value.is(Kind::Object))
            return call.on_object(value);
        return call.on_value(value);
    }
    auto* variable = ast::as<ast::Identifier>(receiver);
    if (call.reads_again())
        value = TRY(call.read_again(*variable));
    // A native class (`Math.sin(x)`) is never written back to its variable.
    if (value.is(Kind::NativeClass))
        return call.on_native_class(value);
    if (value.is(Kind::Object)) {
        Value result = TRY(call.on_object(value));
        if (variable->name == names().self &&
            object_model::has_refreshed_fields(*value.as<ObjectValue>()))
            runtime.refresh_method_field_bindings(call.scope(), value);
        return result;
    }
    return call_method_of_variable(
        runtime, variable, std::move(value), name, [&](Value& held) { return call.on_value(held); },
        [&]() -> const EnvRef& { return call.scope(); });
}

} // namespace tevo
