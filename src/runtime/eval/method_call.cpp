// The tree walker's method-call expression, and the steps of a method
// call that both evaluators take.

#include "runtime/eval/method_call.h"

#include "common/names.h"
#include "runtime/collection/common.h"
#include "runtime/eval/object_calls.h"
#include "runtime/object/model.h"
#include "runtime/value/records.h"

namespace tevo {

using namespace ast;

namespace {

// The tree walker's part of a method call, made in `call_scope`.
struct TreeMethodCall {
    EvalRuntime& runtime;
    const Expr* site;
    MethodName name;
    // Refers to a local of invoke_method_expression. on_object and on_value move out of it, so one
    // TreeMethodCall can run one method, once.
    CallArguments& arguments;
    const EnvRef& call_scope;

    // True even when the arguments are plain literals: nothing here tracks whether evaluating them
    // could have changed the variable.
    static constexpr bool reads_again() { return true; }
    // An alias comes back unfollowed, so on_value reaches the reference case of
    // call_method_in_place, which writes a changed collection through to the target.
    Result<Value> read_again(const Identifier& variable) {
        return call_scope->get_resolved(variable.binding_depth, variable.name);
    }
    Result<Value> on_object(const Value& object) {
        return object_model::call_object_method_at(runtime, site, object, name,
                                                   std::move(arguments));
    }
    Result<Value> on_value(Value& receiver) {
        return call_method_at(runtime, site, receiver, name, std::move(arguments));
    }
    Result<Value> on_native_class(const Value& klass) {
        return object_model::call_native_class_method(runtime, klass, name, arguments);
    }
    const EnvRef& scope() const { return call_scope; }
};

} // namespace

Result<Value> EvalRuntime::invoke_method_expression(const Expr* receiver, Symbol name,
                                                    List<CallArgument> arguments,
                                                    const EnvRef& scope) {
    // The receiver goes first, so its side effects and its failure come before any argument is
    // evaluated.
    Value value = TRY(eval_expression(receiver, scope));
    CallArguments values = TRY(eval_call_arguments(arguments, scope));
    TreeMethodCall call{*this, receiver, MethodName(name), values, scope};
    return call_method_on_receiver(*this, receiver, name, value, call);
}

Result<Value> call_method_at(EvalRuntime& runtime, const void* site, Value& receiver,
                             MethodName name, CallArguments arguments) {
    // The site cache takes positional arguments only. When it gives no answer it has not touched
    // them, so they can still be moved into the general call below.
    if (arguments.named.empty())
        if (std::optional<Result<Value>> answer =
                runtime.call_collection_method_at(site, receiver, name, arguments.positional))
            return std::move(*answer);
    return runtime.call_method_in_place(receiver, name, std::move(arguments));
}

Result<Value> call_method_of_variable(EvalRuntime& runtime, const Identifier* variable, Value value,
                                      Symbol name, FunctionRef<Result<Value>(Value&)> call,
                                      FunctionRef<const EnvRef&()> scope_of) {
    // Taken before the call, which may replace a weak form in `value` with what it refers to. A
    // variable holding a weak form, cell or reference thus gets no write-back here.
    Kind kind = value.kind();
    bool write_back = (kind == Kind::Array || kind == Kind::Set || kind == Kind::Bag ||
                       kind == Kind::Dict || kind == Kind::PairList) &&
                      collection::common::is_mutating_collection_method(name.view());
    // A failing call returns here, with neither the refresh nor the write-back done.
    Value result = TRY(call(value));
    // call_method_on_receiver handles plain objects itself, so from there this holds only once the
    // call has resolved a weak `self` to its object.
    if (variable->name == names().self && value.is(Kind::Object))
        runtime.refresh_method_field_bindings(scope_of(), value);
    if (write_back)
        TRY(scope_of()->assign_resolved_with_weak_write(variable->binding_depth, variable->name,
                                                        std::move(value), false));
    return result;
}

} // namespace tevo
