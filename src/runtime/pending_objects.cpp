// The object model and exceptions, completed in their own files. Until
// then each operation does the least the evaluator core needs, or fails
// with a clear error naming what is missing.

#include <fmt/format.h>

#include "runtime/function.h"
#include "runtime/object.h"
#include "runtime/runtime_inner.h"
#include "runtime/value_records.h"

namespace tevo {

using namespace ast;

namespace {

// Gives the evaluator a minimal object model: exception objects can be made, recognised and
// annotated, and thrown values are kept in a table, while method calls, construction and try
// statements end in errors. Throwing works in two steps that share the interpreter's inner state:
// store_thrown_value files a value under a new key, and lookup_thrown_value finds it again by that
// key.
TevoCoreError not_yet(std::string_view what) {
    return TevoCoreError::runtime(fmt::format("{} is not supported yet", what));
}

} // namespace

Result<ControlFlow> Runtime::eval_try_statement(const TryStatement*, const EnvRef&) {
    return not_yet("the try statement");
}

Result<Value> Runtime::eval_do_expression(const BlockStatement*, const EnvRef&) { return not_yet("do block"); }

Result<Value> Runtime::call_method_named(Value receiver, std::string_view name, CallArguments) {
    return TevoCoreError::runtime(fmt::format("unsupported method '{}' for {}", name, typeof_name(receiver)));
}

// The receiver is evaluated before the arguments, and an error in either ends the call before the
// method name is looked at.
Result<Value> Runtime::invoke_method_expression(const Expr* receiver, Symbol name, List<CallArgument> arguments,
                                                const EnvRef& scope) {
    Value object = TRY(eval_expression(receiver, scope));
    CallArguments values = TRY(eval_call_arguments(arguments, scope));
    return call_method_named(std::move(object), name.view(), std::move(values));
}

// Agrees with call_object_method below, which refuses every name.
bool Runtime::object_has_method(const ObjectValue&, std::string_view) { return false; }

Result<Value> Runtime::call_object_method(const Value& object, std::string_view name, CallArguments) {
    return TevoCoreError::runtime(fmt::format("unsupported method '{}' for {}", name, typeof_name(object)));
}

// The counter is raised before it is used, so each value gets a key of its own: with the counter
// at 4, the next key is "thrown:5".
std::string Runtime::store_thrown_value(Value value) {
    std::string key = fmt::format("thrown:{}", ++inner().thrown_counter);
    inner().thrown_values[key] = std::move(value);
    return key;
}

// A missing key and an unknown key both give no value. The entry stays in the table, so the same
// key can be looked up again.
std::optional<Value> Runtime::lookup_thrown_value(const std::optional<std::string>& key) {
    if (!key)
        return std::nullopt;
    auto found = inner().thrown_values.find(*key);
    if (found == inner().thrown_values.end())
        return std::nullopt;
    return found->second;
}

// A class counts as an exception if it or an ancestor is named Exception, or if the root of its
// chain has Exception as its built-in parent. The built-in parent of a class further down is not
// consulted.
bool Runtime::class_matches(const UserClassValue& klass) {
    for (const UserClassValue* current = &klass; current; current = current->parent.get()) {
        if (current->name == "Exception")
            return true;
        if (!current->parent)
            return current->builtin_parent == "Exception";
    }
    return false;
}

// Values that fail to dereference, are not objects or are not exceptions are left alone without an
// error.
void Runtime::annotate_exception_metadata(const Value& value, Symbol source_file, uint32_t line) {
    Result<Value> plain = deref_value(value);
    if (plain.is_error() || !plain.value().is(Kind::Object))
        return;
    auto* object = plain.value().as<ObjectValue>();
    if (!class_matches(*object->klass))
        return;
    auto fill = [&](std::string_view name, Value content) {
        Symbol field = Symbol::intern(name);
        Value* slot = object->find_field(field);
        if (!slot)
            object->fields.emplace_back(field, std::move(content));
        else if (slot->resolve_weak_value().is_null())
            *slot = std::move(content);
    };
    fill("file", Value::string(source_file ? source_file.view() : "<unknown>"));
    fill("line", Value::number(line));
}

// Each call makes a new class record with only its name set. That name is enough for
// class_matches, but two such exceptions do not share a class record.
Value Runtime::make_exception_object_with_code(std::string_view message, Symbol source_file, uint32_t line,
                                               Value code) {
    auto klass = Ref<UserClassValue>::make();
    klass->name = Symbol::intern("Exception");
    auto object = Ref<ObjectValue>::make();
    object->klass = std::move(klass);
    object->fields.emplace_back(Symbol::intern("message"), Value::string(message));
    object->fields.emplace_back(Symbol::intern("file"), Value::string(source_file ? source_file.view() : "<unknown>"));
    object->fields.emplace_back(Symbol::intern("line"), Value::number(line));
    object->fields.emplace_back(Symbol::intern("code"), Value::stored_with_weak_policy(std::move(code), false));
    return Value::from(Kind::Object, std::move(object));
}

// Reports success without doing anything, so callers carry on as after a finished clean-up.
Result<void> Runtime::cleanup_scope_preserving(const EnvRef&, const std::vector<Value>&) { return {}; }

Result<Value> Runtime::eval_new_expression(const Unary*, const EnvRef&) { return not_yet("new"); }

Result<Value> Runtime::construct_builtin_class(std::string_view name, CallArguments) {
    return TevoCoreError::runtime(fmt::format("cannot call class '{}' yet", name));
}

Result<Value> Runtime::construct_user_class_inner(const Value&, CallArguments, bool) {
    return not_yet("constructing objects");
}

} // namespace tevo
