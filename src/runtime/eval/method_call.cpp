// The method-call expression `receiver.name(arguments)`. A receiver that
// is a variable is read again after the arguments (they may have changed
// it), so that a mutating collection method changes what the variable
// holds; a call through `self` refreshes the method's own field names.

#include "common/names.h"
#include "runtime/eval/method_call.h"
#include "runtime/collection/common.h"
#include "runtime/object/model.h"
#include "runtime/value/records.h"

namespace tevo {

using namespace ast;

Result<Value> EvalRuntime::invoke_method_expression(const Expr* receiver, Symbol name,
                                                    List<CallArgument> arguments,
                                                    const EnvRef& scope) {

    Value value = TRY(eval_expression(receiver, scope));
    CallArguments values = TRY(eval_call_arguments(arguments, scope));
    if (!is<Identifier>(receiver) || as<Identifier>(receiver)->name == names().system) {
        if (value.is(Kind::Object))
            return object_model::call_object_method_at(*this, receiver, value, MethodName(name),
                                                       std::move(values));
        return call_method_at(*this, receiver, value, MethodName(name), std::move(values));
    }

    auto* variable = as<Identifier>(receiver);
    value = TRY(scope->get_resolved(variable->binding_depth, variable->name));
    if (value.is(Kind::Object)) {
        Value result = TRY(object_model::call_object_method_at(*this, receiver, value,
                                                               MethodName(name), std::move(values)));
        if (variable->name == names().self)
            refresh_method_field_bindings(scope, value);
        return result;
    }
    return call_method_of_variable(
        *this, variable, std::move(value), name,
        [&](Value& held) {
            return call_method_at(*this, receiver, held, MethodName(name), std::move(values));
        },
        [&]() -> const EnvRef& { return scope; });
}

Result<Value> call_method_at(EvalRuntime& runtime, const void* site, Value& receiver,
                             MethodName name, CallArguments arguments) {
    if (arguments.named.empty())
        if (std::optional<Result<Value>> answer =
                runtime.call_collection_method_at(site, receiver, name, arguments.positional))
            return std::move(*answer);
    return runtime.call_method_in_place(receiver, name, std::move(arguments));
}

Result<Value> call_method_of_variable(EvalRuntime& runtime, const Identifier* variable, Value value,
                                      Symbol name, FunctionRef<Result<Value>(Value&)> call,
                                      FunctionRef<const EnvRef&()> scope_of) {
    Kind kind = value.kind();
    bool write_back = (kind == Kind::Array || kind == Kind::Set || kind == Kind::Bag ||
                       kind == Kind::Dict || kind == Kind::PairList) &&
                      collection::common::is_mutating_collection_method(name.view());
    Value result = TRY(call(value));
    if (variable->name == names().self && value.is(Kind::Object))
        runtime.refresh_method_field_bindings(scope_of(), value);
    if (write_back)
        TRY(scope_of()->assign_resolved_with_weak_write(variable->binding_depth, variable->name,
                                                   std::move(value), false));
    return result;
}

} // namespace tevo
