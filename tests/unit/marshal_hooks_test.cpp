// The runtime's marshal hooks where scripts cannot reach them directly:
// scopes outside any script run, name lookups through parents, evaluating
// a code record's source, and binding methods and storing slots without a
// constructor.

#include "runtime/object/object.h"
#include "runtime/runtime.h"
#include "script_harness.h"

#include <gtest/gtest.h>

namespace tevo {
namespace {

// Admits any tree.
const auto any_shape = [](const ast::Program&) -> Result<Symbol> { return Symbol(); };

// A class made from source, in a scope of its own.
Value class_from(Runtime& runtime, std::string_view source, std::string_view name) {
    // The parent is a fresh root scope, so the class finds the builtins through it while its own
    // name is bound only in the child.
    EnvRef scope = runtime.marshal_child_env(runtime.marshal_current_or_builtin_env());
    // The callback gets the parsed tree and answers with the name to fetch. For a class
    // declaration, the value bound to that name is what the call gives back.
    Result<Value> klass = runtime.eval_marshal_code_value_in_env(
        source, scope, false,
        [&](const ast::Program&) -> Result<Symbol> { return Symbol::intern(name); });
    // The scope and the class hold each other: they go once nothing else
    // holds the class.
    runtime.release_left_scope(scope);
    // The streamed message is evaluated only when the expectation fails, so error() is not asked
    // of a good result.
    EXPECT_FALSE(klass.is_error()) << klass.error().message();
    // After a failure the caller gets an empty Value, which its own check for Kind::UserClass then
    // stops at.
    return klass.is_error() ? Value() : klass.release_value();
}

TEST(MarshalHooks, ScopesAndBindings) {
    Runtime runtime = testing::runtime_at_level(0);
    EnvRef first = runtime.marshal_current_or_builtin_env();
    EnvRef second = runtime.marshal_current_or_builtin_env();
    // With no script running, each call makes a root scope of its own, so a binding put in one
    // cannot show up in another.
    EXPECT_NE(first.get(), second.get());
    EXPECT_EQ(first->parent(), nullptr);
    // This has to be an ASSERT: the next line dereferences the optional, and a missing builtin
    // would make that undefined.
    ASSERT_TRUE(runtime.marshal_binding(first, "to_string"));
    EXPECT_TRUE(runtime.marshal_binding(first, "to_string")->value.is(Kind::NativeFunction));

    EnvRef child = runtime.marshal_child_env(first);
    // The last argument says whether the binding can be reassigned; false here comes back as
    // is_immutable below.
    runtime.marshal_define_env(first, "shared_name", Value::number(1), false);
    std::optional<MarshalBinding> from_parent = runtime.marshal_binding(child, "shared_name");
    ASSERT_TRUE(from_parent);
    EXPECT_EQ(from_parent->value.as_number(), 1);
    EXPECT_TRUE(from_parent->is_immutable);
    // The child's own binding hides the parent's 1. Defining the name again in the same scope is
    // no error and replaces the value, so the lookup gives 3, not 2.
    runtime.marshal_define_env(child, "shared_name", Value::number(2), true);
    runtime.marshal_define_env(child, "shared_name", Value::number(3), true);
    std::optional<MarshalBinding> own = runtime.marshal_binding(child, "shared_name");
    EXPECT_EQ(own->value.as_number(), 3);
    EXPECT_FALSE(own->is_immutable);
    // A name found neither in the scope nor in its parent gives an empty optional, not an error.
    EXPECT_FALSE(runtime.marshal_binding(child, "never_bound_anywhere"));
}

TEST(MarshalHooks, EvaluatingCodeRecords) {
    Runtime runtime = testing::runtime_at_level(2);
    EnvRef scope = runtime.marshal_child_env(runtime.marshal_current_or_builtin_env());
    // Passing true evaluates the source as one expression. Its value is also left in the scope
    // under __tevo_marshal_value, which is checked below, so the scope is not untouched
    // afterwards.
    Result<Value> lambda =
        runtime.eval_marshal_code_value_in_env("fn (x) -> x * 2", scope, true, any_shape);
    ASSERT_FALSE(lambda.is_error()) << lambda.error().message();
    EXPECT_TRUE(lambda.value().is(Kind::Function));
    EXPECT_TRUE(runtime.marshal_binding(scope, "__tevo_marshal_value"));

    // Source that does not parse comes back as an error, and its display places it in
    // <std/marshal-code>, the name such source goes by in place of a file.
    Result<Value> broken = runtime.eval_marshal_code_value_in_env("fn (", scope, true, any_shape);
    ASSERT_TRUE(broken.is_error());
    EXPECT_NE(broken.error().display().find("<std/marshal-code>"), std::string::npos)
        << broken.error().display();

    // The flag proves that the refusal came from the callback and not from an earlier parse error.
    bool refused_first = false;
    Result<Value> refused = runtime.eval_marshal_code_value_in_env(
        "class Ran { }", scope, false, [&](const ast::Program&) -> Result<Symbol> {
            refused_first = true;
            return TevoCoreError::runtime("refused");
        });
    EXPECT_TRUE(refused_first);
    EXPECT_EQ(refused.error().message(), "refused");
    EXPECT_FALSE(runtime.marshal_binding(scope, "Ran")) << "a refused tree never runs";

    // The function and its scope can hold each other, so the function is dropped first, then the
    // scope is released and the last handle cleared. Only then does the deferred cleanup find
    // nothing still held from here.
    lambda = Value();
    runtime.release_left_scope(scope);
    scope = EnvRef();
    (void)runtime.finish_deferred_cleanup();
}

TEST(MarshalHooks, MethodsAndSlots) {
    Runtime runtime = testing::runtime_at_level(0);
    Value klass = class_from(
        runtime, "class Point { let Number x; method m() { 1 } static method s() { 2 } }", "Point");
    ASSERT_TRUE(klass.is(Kind::UserClass));
    // A class as receiver offers only its static methods: m needs an object and is reported as not
    // found, while s binds.
    EXPECT_EQ(runtime.marshal_bind_method(klass, "m").error().message(),
              "method 'm' was not found");
    EXPECT_TRUE(runtime.marshal_bind_method(klass, "s").value().is(Kind::Method));
    EXPECT_EQ(runtime.marshal_bind_method(Value::number(1), "m").error().message(),
              "bound method receiver must be an Object or Class");

    // The instance is made without running a constructor, so its slots are filled one by one
    // through marshal_set_object_field.
    Result<Value> object = runtime.make_user_instance_without_build(klass, {});
    ASSERT_FALSE(object.is_error());
    EXPECT_TRUE(runtime.marshal_bind_method(object.value(), "m").value().is(Kind::Method));
    // An empty Value passes the declared Number type, but the string "1" is refused and not
    // converted.
    EXPECT_FALSE(runtime.marshal_set_object_field(object.value(), "x", Value(), false).is_error());
    EXPECT_EQ(runtime.marshal_set_object_field(object.value(), "x", Value::string("1"), false)
                  .error()
                  .message(),
              "TypeException: 'x' must be Number, got String");
    // The class does not declare this slot, yet it is stored. The final true marks the slot weak,
    // as the next check reads back.
    EXPECT_FALSE(runtime.marshal_set_object_field(object.value(), "extra", Value::number(1), true)
                     .is_error());
    EXPECT_TRUE(object.value().as<ObjectValue>()->is_weak_field(Symbol::intern("extra")));
    // Point defines no such hook, and calling a hook that is absent counts as success.
    EXPECT_FALSE(runtime.marshal_call_object_hook(object.value(), "__on_load__").is_error());

    // Both handles must go before the cleanup runs, since the object keeps its class in use.
    object = Value();
    klass = Value();
    (void)runtime.finish_deferred_cleanup();
}

} // namespace
} // namespace tevo
