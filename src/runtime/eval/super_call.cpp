// `super(...)` inside a method: the next method of the same name after the
// running one along the receiver's class chain (its traits included), or
// the next static method for a static method.

#include "common/names.h"
#include "runtime/eval/eval_runtime.h"
#include "runtime/value/records.h"

#include <fmt/format.h>

namespace tevo {

// Learns which method is running from names bound in the scope, then picks the static or the
// instance path by the static flag. Only positional arguments are passed on.
Result<Value> EvalRuntime::eval_super_call(Positional positional, const EnvRef& scope) {
    const WellKnownNames& symbols = names();
    auto outside = [] { return TevoCoreError::runtime("super() is only valid inside methods"); };
    // Used only to confirm that the call is inside a method; the searches below are given the
    // receiver's class instead.
    Value current_class = TRY(scope->get(symbols.current_class));
    if (!current_class.is(Kind::UserClass))
        return outside();
    Value method_name = TRY(scope->get(symbols.method_name));
    if (!method_name.is_string())
        return outside();
    // This may yield no symbol, so both paths test the name before searching and treat an empty
    // one as having no next method.
    Symbol name = Symbol::find(method_name.text());
    Value is_static = TRY(scope->get(symbols.is_static_method));
    Value self = TRY(scope->get(symbols.self));
    CallArguments arguments;
    arguments.positional = std::move(positional);

    // The kind is tested before the boolean is read; anything but a true Boolean takes the
    // instance path.
    if (is_static.is(Kind::Boolean) && is_static.as_boolean()) {
        if (!self.is(Kind::UserClass))
            return TevoCoreError::runtime("static super() requires class receiver");
        MethodValue* next =
            name ? find_next_method(*self.as<UserClassValue>(), name, true) : nullptr;
        if (!next)
            return TevoCoreError::runtime("super() has no static parent method to call");
        // The search returns a bare pointer, so a counted reference is taken to keep the method
        // alive through the call.
        return invoke_class_method_with_method(self.ref<UserClassValue>(), name,
                                               Ref<MethodValue>::retained(next),
                                               std::move(arguments));
    }
    if (!self.is(Kind::Object))
        return TevoCoreError::runtime("super() requires object receiver");
    Ref<UserClassValue> klass = self.as<ObjectValue>()->klass;
    MethodValue* next = name ? find_next_method(*klass, name, false) : nullptr;
    if (!next)
        return TevoCoreError::runtime(
            fmt::format("super() has no parent method '{}' to call", method_name.text()));
    // The same receiver is passed on, so the next method works on the same object.
    return invoke_object_method_with_context(self, klass, name, Ref<MethodValue>::retained(next),
                                             std::move(arguments));
}

} // namespace tevo
