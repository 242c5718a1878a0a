// What reading a member `value.name` yields: an object's field, bound
// method or nested class, a class's own method or nested class; other
// values answer the method of that name called without arguments.

#include "runtime/eval/eval_runtime.h"
#include "runtime/object/model.h"
#include "runtime/value/records.h"

namespace tevo {

Result<Value> EvalRuntime::eval_member_access(Value value, Symbol name) {
    Value plain = value;
    if (plain.is(Kind::Ref) || plain.is(Kind::AliasRef) || is_weak_form(plain.kind()))
        plain = TRY(deref_value(std::move(plain)));
    if (plain.is(Kind::Object)) {
        auto* object = plain.as<ObjectValue>();
        if (Value* field = object->find_field(name))
            return *field;
        if (find_method_cached(*object->klass, name)) {
            Result<Value> bound = marshal_bind_method(plain, name.view());
            if (!bound.is_error())
                return bound.release_value();
        }
        auto nested = object->klass->body().nested_classes.find(name);
        return nested == object->klass->body().nested_classes.end() ? Value() : nested->second;
    }
    if (plain.is(Kind::UserClass)) {
        auto* klass = plain.as<UserClassValue>();
        if (auto method = klass->body().methods.find(name); method != klass->body().methods.end())
            return Value::from(Kind::Method, method->second);
        if (auto method = klass->body().static_methods.find(name);
            method != klass->body().static_methods.end())
            return Value::from(Kind::Method, method->second);
        auto nested = klass->body().nested_classes.find(name);
        return nested == klass->body().nested_classes.end() ? Value() : nested->second;
    }
    return call_method(std::move(value), MethodName(name), {});
}

} // namespace tevo
