// The exception model: thrown language values parked under keys that
// travel inside Thrown errors, exception objects with their message, file,
// line and code, and what a catch clause takes and binds. Errors without a
// parked value (native errors, thrown Strings, other error kinds by their
// display text) are matched by the exception-class name that begins their
// text.

#include "runtime/object/model.h"
#include "runtime/runtime_inner.h"

#include <array>
#include <fmt/format.h>

namespace tevo {

namespace {

constexpr std::array<std::string_view, 9> kExceptionClasses = {
    "Exception",
    "TypeException",
    "BailOutException",
    "TimeoutException",
    "CancelledException",
    "ExhaustedException",
    "MarshallingException",
    "ChannelClosedException",
    "UnmarshallingException",
};

// The order in which a caught text's prefix picks its class.
constexpr std::array<std::string_view, 9> kBindingOrder = {
    "BailOutException",       "TypeException",          "CancelledException",
    "TimeoutException",       "ChannelClosedException", "MarshallingException",
    "UnmarshallingException", "ExhaustedException",     "Exception",
};

bool starts_with_class(std::string_view text, std::string_view name) {
    return text.size() > name.size() && text.starts_with(name) && text[name.size()] == ':';
}

bool text_matches_type(std::string_view type, std::string_view text) {
    if (type == "Exception")
        return true;
    if (type == "BailOutException")
        return text.starts_with("Bail out!");
    if (type == "ExhaustedException")
        return text == type || starts_with_class(text, type);
    if (type == "TypeException" || type == "TimeoutException" || type == "CancelledException" ||
        type == "MarshallingException" || type == "ChannelClosedException" ||
        type == "UnmarshallingException")
        return text.size() > type.size() && text.starts_with(type) && text[type.size()] == ':';
    return false;
}

const Symbol& field_symbol(int which) {
    static const Symbol names[4] = {Symbol::intern("message"), Symbol::intern("file"),
                                    Symbol::intern("line"), Symbol::intern("code")};
    return names[which];
}

Value exception_object(Ref<UserClassValue> klass, std::string_view message, Symbol file,
                       double line, Value code) {
    Value object = object_model::new_object(std::move(klass));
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
    return std::find(kExceptionClasses.begin(), kExceptionClasses.end(), name) !=
           kExceptionClasses.end();
}

Ref<UserClassValue> fresh_exception_class(std::string_view name) {
    auto exception = Ref<UserClassValue>::make();
    exception->name = Symbol::intern("Exception");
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

namespace {

// The thrown value rides in its error: it is released with the error, once
// nothing (a catch binding, a task) holds it any more.
struct ThrownValue final : ThrownPayload {
    explicit ThrownValue(Value thrown) : value(std::move(thrown)) {}
    Value value;
};

} // namespace

TevoCoreError Runtime::thrown_value_error(std::string text, Value value) {
    std::string key = fmt::format("thrown:{}", ++inner().thrown_counter);
    return TevoCoreError::thrown_with_payload(std::move(text), std::move(key),
                                              std::make_unique<ThrownValue>(std::move(value)));
}

std::optional<Value> Runtime::lookup_thrown_value(const TevoCoreError& error) {
    // Only this file makes payloads.
    if (const ThrownPayload* payload = error.payload())
        return static_cast<const ThrownValue*>(payload)->value;
    return std::nullopt;
}

void Runtime::annotate_exception_metadata(const Value& value, Symbol source_file, uint32_t line) {
    Result<Value> plain = deref_value(value);
    const Value& target = plain.is_error() ? value : plain.value();
    if (!target.is(Kind::Object))
        return;
    auto* object = target.as<ObjectValue>();
    if (!class_matches(*object->klass))
        return;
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

Value Runtime::make_exception_object_with_code(std::string_view message, Symbol source_file,
                                               uint32_t line, Value code) {
    return exception_object(object_model::fresh_exception_class("Exception"), message, source_file,
                            line, std::move(code));
}

bool Runtime::catch_clause_matches(const ast::CatchBinding* binding, std::string_view text,
                                   const std::optional<Value>& thrown) {
    if (!binding || !binding->declared_type || binding->declared_type == "Any")
        return true;
    if (thrown)
        return value_matches_declared_type(binding->declared_type.view(), *thrown);
    return text_matches_type(binding->declared_type.view(), text);
}

Value Runtime::make_catch_binding_value(const ast::CatchBinding* binding, std::string_view text,
                                        const std::optional<Value>& thrown) {
    if (thrown)
        return *thrown;
    if (!binding || !binding->declared_type ||
        !object_model::is_builtin_exception_class(binding->declared_type.view()))
        return Value::string(text);

    std::string_view class_name = binding->declared_type.view();
    for (std::string_view candidate : kBindingOrder) {
        bool fits =
            text == candidate || starts_with_class(text, candidate) ||
            (candidate == "BailOutException" && text.size() > 8 && text.starts_with("Bail out!"));
        if (fits) {
            class_name = candidate;
            break;
        }
    }
    std::string_view message = text;
    std::string class_prefix = fmt::format("{}: ", class_name);
    if (text.starts_with(class_prefix))
        message = text.substr(class_prefix.size());
    else if (text.size() > 10 && text.starts_with("Exception: "))
        message = text.substr(11);
    else if (text.size() >= 10 && text.starts_with("Bail out! "))
        message = text.substr(10);
    return exception_object(object_model::fresh_exception_class(class_name), message,
                            Symbol::intern("<unknown>"), 1, Value());
}

} // namespace tevo
