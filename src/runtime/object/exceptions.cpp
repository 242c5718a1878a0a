// The exception model: thrown language values riding in Thrown errors,
// exception objects with their message, file, line and code, and what a
// catch clause takes and binds. Errors without a thrown value (native
// errors, thrown Strings, other error kinds by their display text) are
// matched by their built-in exception class.

#include "common/names.h"
#include "runtime/object/model.h"
#include "runtime/object/object_runtime.h"
#include "runtime/value/thrown_value.h"

#include <array>
#include <fmt/format.h>

namespace tevo {

namespace {

// The four fields of an exception object, in this order.
Symbol field_symbol(int which) {
    // The positions are shared by fresh_exception_class, exception_object and
    // annotate_exception_metadata, which use 1 for the file and 2 for the line. Reordering the
    // array would mix those fields up. The index must be from 0 to 3.
    const WellKnownNames& known = names();
    const Symbol fields[4] = {known.message, known.file_field, known.line_field, known.code_field};
    return fields[which];
}

Value exception_object(ObjectRuntime& runtime, Ref<UserClassValue> klass, std::string_view message,
                       Symbol file, double line, Value code) {
    Value object = object_model::new_object(runtime, std::move(klass));
    // The object is new and has no fields yet, so they are appended without a lookup. Their order
    // matches the specs of fresh_exception_class, and no type check applies because those specs
    // declare no types.
    auto& fields = object.as<ObjectValue>()->fields;
    fields.emplace_back(field_symbol(0), Value::string(message));
    fields.emplace_back(field_symbol(1), Value::string(file ? file.view() : "<unknown>"));
    fields.emplace_back(field_symbol(2), Value::number(line));
    fields.emplace_back(field_symbol(3), Value::stored_with_weak_policy(std::move(code), false));
    return object;
}

} // namespace

namespace object_model {

bool is_builtin_exception_class(std::string_view name) {
    return exception_class_of_name(name) != ExceptionClass::None;
}

// Builds new class records on every call, so address comparison cannot recognise them and the
// class tests go by name. Any name but "Exception" gives two levels, the named class over an
// "Exception" parent.
Ref<UserClassValue> fresh_exception_class(std::string_view name) {
    auto exception = Ref<UserClassValue>::make();
    exception->name = names().exception;
    // The specs belong to the root alone; a named subclass gets them through its parent chain and
    // adds none.
    for (int i = 0; i < 4; ++i) {
        FieldSpec spec;
        spec.name = field_symbol(i);
        exception->fields.push_back(spec);
    }
    if (name == "Exception")
        return exception;
    auto subclass = Ref<UserClassValue>::make();
    subclass->name = Symbol::intern(name);
    subclass->parent = std::move(exception);
    return subclass;
}

} // namespace object_model

TevoCoreError ObjectRuntime::thrown_value_error(std::string text, Value value) {
    // The counter gives each thrown value a key of its own, such as thrown:7 followed by thrown:8,
    // even when the texts are equal. The value itself travels in the payload.
    std::string key = fmt::format("thrown:{}", ++object_state().thrown_counter);
    return TevoCoreError::thrown_with_payload(std::move(text), std::move(key),
                                              std::make_unique<ThrownValue>(std::move(value)));
}

std::optional<Value> ObjectRuntime::lookup_thrown_value(const TevoCoreError& error) {
    return thrown_value_of(error);
}

void ObjectRuntime::annotate_exception_metadata(const Value& value, Symbol source_file,
                                                uint32_t line) {
    Result<Value> plain = deref_value(value);
    const Value& target = plain.is_error() ? value : plain.value();
    if (!target.is(Kind::Object))
        return;
    auto* object = target.as<ObjectValue>();
    // Objects of other classes can be thrown too, but they get no extra fields.
    if (!class_matches(*object->klass))
        return;
    // Fills a field only when it is missing or Null, so a file or line that is already set, by a
    // script or by an earlier pass, is kept.
    auto fill = [&](const Symbol& field, Value content) {
        Value* slot = object->find_field(field);
        if (!slot)
            object->fields.emplace_back(field, std::move(content));
        else if (slot->is_null())
            *slot = std::move(content);
    };
    fill(field_symbol(1), Value::string(source_file ? source_file.view() : "<unknown>"));
    fill(field_symbol(2), Value::number(line));
}

Value ObjectRuntime::make_exception_object_with_code(std::string_view message, Symbol source_file,
                                                     uint32_t line, Value code) {
    return exception_object(*this, object_model::fresh_exception_class("Exception"), message,
                            source_file, line, std::move(code));
}

CaughtError ObjectRuntime::caught_error(const TevoCoreError& error) {
    CaughtError caught;
    // A Thrown error may carry a language value and knows its class. For other kinds the value
    // stays empty and the class is derived from the display text.
    if (error.kind() == TevoCoreError::Kind::Thrown) {
        caught.value = lookup_thrown_value(error);
        caught.text = error.message();
        caught.klass = error.exception_class();
    } else {
        caught.text = error.display();
        caught.klass = exception_class_of_text(caught.text);
    }
    return caught;
}

bool ObjectRuntime::catch_clause_matches(const ast::CatchBinding* binding,
                                         const CaughtError& caught) {
    // A catch without a binding or declared type, or with "Any", takes every error.
    if (!binding || !binding->declared_type || binding->declared_type == "Any")
        return true;
    std::string_view type = binding->declared_type.view();
    if (caught.value)
        return value_matches_declared_type(type, *caught.value);
    // Without a thrown value, "Exception" takes every error and any other name must equal the
    // error's own class. An error with no known class is therefore caught only by "Exception" or
    // by an untyped clause.
    return type == "Exception" ||
           (caught.klass != ExceptionClass::None && exception_class_name(caught.klass) == type);
}

Value ObjectRuntime::make_catch_binding_value(const ast::CatchBinding* binding,
                                              CaughtError caught) {
    // A thrown value is bound as it is, whatever type the clause declares. Moving it out is fine
    // because caught is this function's own copy.
    if (caught.value)
        return std::move(*caught.value);
    const std::string& text = caught.text;
    // Only a clause that names a built-in exception class gets an exception object; an untyped one
    // gets the bare text as a String.
    if (!binding || !binding->declared_type ||
        !object_model::is_builtin_exception_class(binding->declared_type.view()))
        return Value::string(text);

    // The error's own class wins over the declared one, so catching by "Exception" still binds an
    // object of the more specific class.
    std::string_view class_name = caught.klass != ExceptionClass::None
                                      ? exception_class_name(caught.klass)
                                      : binding->declared_type.view();
    std::string_view message = text;
    std::string class_prefix = fmt::format("{}: ", class_name);
    // Strips one prefix at most, trying the class's own first. With class_name "Type", the text
    // "Type: bad value" gives the message "bad value". The offsets 11 and 10 are the lengths of
    // "Exception: " and "Bail out! ".
    if (text.starts_with(class_prefix))
        message = std::string_view(text).substr(class_prefix.size());
    else if (text.size() > 10 && text.starts_with("Exception: "))
        message = std::string_view(text).substr(11);
    else if (text.size() >= 10 && text.starts_with("Bail out! "))
        message = std::string_view(text).substr(10);
    return exception_object(*this, object_model::fresh_exception_class(class_name), message,
                            names().unknown_file, 1, Value());
}

} // namespace tevo
