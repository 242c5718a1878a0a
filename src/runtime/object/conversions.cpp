// The value rules that may run script code or follow Refs: dereferencing,
// and truth, numbers and text with the conversion methods of objects.

#include "common/number_text.h"
#include "runtime/object/object.h"
#include "runtime/object/object_runtime.h"
#include "runtime/value/function.h"
#include "runtime/value/records.h"

#include <fmt/format.h>

namespace tevo {

namespace {

// Bounds the steps of deref_value, so that a Ref leading back to itself ends in an error. The
// count is tested after each step: a chain of 31 links resolves, while the 32nd step fails even if
// it reaches a plain value.
constexpr int kDerefSteps = 32;
constexpr int kMaxToStringChain = 64;

TevoCoreError deref_limit() {
    return TevoCoreError::runtime("reference dereference recursion limit reached");
}

bool is_object(const Value& v) {
    return v.is(Kind::Object);
}

} // namespace

// Peels Cells, Refs and weak forms one at a time until a plain value is left. Reading a Ref is a
// call without arguments, which may run script code, so its failure is passed on to the caller.
Result<Value> ObjectRuntime::deref_value(Value value) {
    for (int steps = kDerefSteps;;) {
        switch (value.kind()) {
        case Kind::Cell: value = Value(cell_content(value)); break;
        case Kind::Ref:
        case Kind::AliasRef: value = TRY(call_ref(*value.as<LvalueRef>(), {})); break;
        default:
            if (!is_weak_form(value.kind()))
                return value;
            value = value.resolve_weak_value();
            break;
        }
        if (--steps == 0)
            return deref_limit();
    }
}

// Unlike deref_value, leaves a plain Ref as it is, so that a Ref can be passed on as a value. Once
// a Cell, AliasRef or weak form starts the full dereference, however, a Ref found inside is
// followed too.
Result<Value> ObjectRuntime::normalize_value(Value value) {
    Kind kind = value.kind();
    if (kind == Kind::Cell || kind == Kind::AliasRef || is_weak_form(kind))
        return deref_value(std::move(value));
    return value;
}

// Never fails, which lets error messages use it: if the dereference fails, the type of the
// undereferenced value is named. An Object gives the name of its class, so its klass must be set.
std::string ObjectRuntime::typeof_name(const Value& value) {
    Result<Value> plain = deref_value(value);
    const Value& v = plain.is_error() ? value : plain.value();
    switch (v.kind()) {
    case Kind::Object: return v.as<ObjectValue>()->klass->name.str();
    case Kind::Method: return "Method";
    case Kind::NativeClass:
    case Kind::UserClass: return "Class";
    case Kind::Trait: return "Trait";
    default: return std::string(v.type_name());
    }
}

// An object's own to_Boolean comes first, then its built-in base, then the plain rule for objects.
// The result of to_Boolean is tested again in full, so it may itself be an object or a Ref.
Result<bool> ObjectRuntime::value_is_truthy_general(const Value& value) {
    Value plain = TRY(deref_value(value));
    if (is_object(plain)) {
        auto* object = plain.as<ObjectValue>();
        if (object_has_method(*object, "to_Boolean")) {
            Value converted = TRY(call_object_method(plain, "to_Boolean", {}));
            return value_is_truthy(converted);
        }
        if (!object->base.is_null())
            return object->base.is_truthy();
    }
    return plain.is_truthy();
}

// Objects without to_Number go straight to the plain conversion; their built-in base is not tried,
// unlike in the truth test above.
Result<double> ObjectRuntime::value_to_number_general(const Value& value) {
    Value plain = TRY(deref_value(value));
    if (is_object(plain) && object_has_method(*plain.as<ObjectValue>(), "to_Number")) {
        Value converted = TRY(call_object_method(plain, "to_Number", {}));
        return value_to_number(converted);
    }
    return plain.to_number();
}

// The lenient conversion: an object without to_String is rendered through its built-in base, and
// what remains through the plain rendering. value_to_operator_string is the strict counterpart and
// refuses such values.
Result<std::string> ObjectRuntime::render_value(const Value& value) {
    Value plain = TRY(deref_value(value));
    if (is_object(plain)) {
        auto* object = plain.as<ObjectValue>();
        if (object_has_method(*object, "to_String")) {
            Value converted = TRY(call_object_method(plain, "to_String", {}));
            return render_value(converted);
        }
        if (!object->base.is_null()) {
            object->complete_fields();
            return render_value(object->base);
        }
    }
    return plain.render();
}

// Accepts Null (as empty text), Boolean, Number, String, Regexp (as its pattern) and objects with
// to_String. Other values are an error, among them collections and objects that merely have a
// built-in base.
Result<std::string> ObjectRuntime::value_to_operator_string(const Value& value) {
    // Objects convert through to_String, whose result is converted again; a
    // chain that never reaches a plain value (a to_String returning its own
    // object) ends here instead of looping.
    Value current = value;
    for (int conversions = 0;; ++conversions) {
        Value plain = TRY(deref_value(std::move(current)));
        switch (plain.kind()) {
        case Kind::Null: return std::string();
        case Kind::Boolean: return std::string(plain.as_boolean() ? "true" : "false");
        case Kind::Number: return number_text(plain.as_number());
        case Kind::String: return std::string(plain.text());
        case Kind::Regexp: return plain.regexp().pattern;
        case Kind::Object:
            if (object_has_method(*plain.as<ObjectValue>(), "to_String")) {
                // Tested before the call, so exactly 64 to_String calls are allowed. If the 64th
                // still gives an object with to_String, the error names the type of the value
                // first passed in.
                if (conversions == kMaxToStringChain)
                    return TevoCoreError::runtime(
                        fmt::format("to_String of {} did not give a text after {} conversions",
                                    typeof_name(value), kMaxToStringChain));
                // current was moved from at the top of the loop and must be filled again before
                // the next round.
                current = TRY(call_object_method(plain, "to_String", {}));
                continue;
            }
            break;
        default: break;
        }
        return TevoCoreError::runtime(
            fmt::format("cannot coerce {} to String", typeof_name(plain)));
    }
}

// depth grows with each nested read and stands in for the step count of deref_value: depths 0 to
// 32 are examined, 33 is an error. Reading a Ref may run script code, so the answer can also be
// that failure.
Result<bool> ObjectRuntime::value_is_nullish_inner(const Value& value, int depth) {
    if (depth >= 33)
        return deref_limit();
    switch (value.kind()) {
    case Kind::Null: return true;
    case Kind::Cell: return value_is_nullish_inner(cell_content(value), depth + 1);
    case Kind::Ref:
    case Kind::AliasRef: {
        Value target = TRY(call_ref(*value.as<LvalueRef>(), {}));
        return value_is_nullish_inner(target, depth + 1);
    }
    case Kind::WeakBox: return value_is_nullish_inner(value.resolve_weak_value(), depth + 1);
    case Kind::WeakCell:
    case Kind::WeakRef:
    case Kind::WeakAliasRef: {
        // A live weak cell or Ref answers for what it holds or reads.
        Value target = value.resolve_weak_value();
        // A target that is gone resolves to Null and counts as nullish, without any Ref being
        // called.
        if (target.is_null())
            return true;
        if (target.is(Kind::Cell))
            return value_is_nullish_inner(cell_content(target), depth + 1);
        Value read = TRY(call_ref(*target.as<LvalueRef>(), {}));
        return value_is_nullish_inner(read, depth + 1);
    }
    // For the remaining kinds, only a weak handle whose record has died is nullish. Ordinary
    // values such as false or 0 are not.
    default: return is_weak_handle_kind(value.kind()) && !value.record()->is_alive();
    }
}

} // namespace tevo
