// A Ref called as a function: without arguments it reads what it stands
// for, with a value (and a weak flag) it writes it. A Ref to an expression
// reads and writes it in its scope through the evaluator; a Ref to an
// object's field does so here.

#include "common/stack.h"
#include "runtime/object/object_runtime.h"
#include "runtime/value/function.h"

namespace tevo {

Result<Value> ObjectRuntime::call_ref(const LvalueRef& target, CallArguments arguments) {
    // A Ref can read itself through an element (`let r := \r[0]`).
    if (stack_nearly_exhausted())
        return TevoCoreError::stack_exhausted();
    if (!arguments.named.empty())
        return TevoCoreError::runtime("lvalue refs do not accept named arguments");
    size_t count = arguments.positional.size();
    if (count > 2)
        return TevoCoreError::runtime("lvalue refs accept zero, one, or two arguments");
    if (target.form == LvalueRef::Form::Expression) {
        if (count == 0)
            return object_state().object_hooks.eval_ref_expression(target);
        bool weak = false;
        if (count == 2)
            weak = TRY(value_is_truthy(arguments.positional[1]));
        return object_state().object_hooks.assign_ref_expression(
            target, std::move(arguments.positional[0]), weak);
    }
    if (!target.object || !target.object->is_alive())
        return Value();
    auto* object = static_cast<ObjectValue*>(target.object);
    if (count == 0) {
        Value* field = object->find_field(target.field_name);
        return field ? field->resolve_weak_value() : Value();
    }
    bool weak = false;
    if (count == 2)
        weak = TRY(value_is_truthy(arguments.positional[1]));
    // The test above may have run script code that let the object go.
    if (!target.object->is_alive())
        return Value();
    target.object->retain();
    Value holder = Value::adopt(Kind::Object, target.object);
    Value value = arguments.positional[0];
    TRY(object_store_slot(holder, target.field_name, std::move(arguments.positional[0]), weak));
    return value;
}

} // namespace tevo
