// Operator failures (scripts cannot catch errors yet), nodes that only a
// hand-built tree holds, the collection helpers' edge kinds and the class
// tests on hand-made classes and objects.

#include "front/ast.h"
#include "runtime/collection/common.h"
#include "runtime/object/object.h"
#include "runtime/runtime_inner.h"
#include "runtime/value/equality.h"
#include "runtime/value/records.h"
#include "script_harness.h"

#include <gtest/gtest.h>

namespace tevo {
namespace {

namespace common = collection::common;

// Each script must stop with exactly the given error. The outcome of a failed run is its error
// text after a "!", which the loop adds so that the table can leave it out. Errors that arise as
// script exceptions carry "uncaught exception:", while failed coercions do not, so the prefix is
// part of what is checked.
TEST(Operators, FailuresCarryTheirMessages) {
    struct Case {
        std::string_view source;
        std::string_view error;
    };
    // Range bounds are converted to 64-bit integers before the size is measured, and the message
    // shows the converted bounds: 2 ** 63 is one more than the largest such integer and appears as
    // 9223372036854775807. The last case shows that ^^ has a meaning only inside the chain and is
    // undeclared in the next statement.
    const Case cases[] = {
        {"say \"x\" + 1;", "runtime error: cannot coerce 'x' to Number"},
        {"say 1 < \"1 1\";", "runtime error: cannot coerce '1 1' to Number"},
        {"say -\"abc\";", "runtime error: cannot coerce 'abc' to Number"},
        {"say 1 + [1];", "runtime error: value cannot be coerced to Number"},
        {"say 1 << -1;",
         "runtime error: uncaught exception: shift count must be a non-negative integer"},
        {"say '\\x01' >> (0 / 0);",
         "runtime error: uncaught exception: shift count must be a non-negative integer"},
        {"say 1 << (1 / 0);",
         "runtime error: uncaught exception: shift count must be a non-negative integer"},
        {"say '\\x01\\x02' & '\\x01';",
         "runtime error: uncaught exception: BinaryString bitwise operands must be equal length"},
        {"say \"a\" _ '\\xFF';",
         "runtime error: uncaught exception: Cannot implicitly concatenate non-ASCII BinaryString"},
        {"say '\\x80' _ \"a\";",
         "runtime error: uncaught exception: Cannot implicitly concatenate non-ASCII BinaryString"},
        {"say '\\x01' _ 1;", "runtime error: cannot coerce BinaryString to String"},
        {"say [1] _ \"\";", "runtime error: cannot coerce Array to String"},
        {"say \"a\" lt {a: 1};", "runtime error: cannot coerce Dict to String"},
        {"say length [1];", "runtime error: cannot coerce Array to String"},
        {"say uc << 1 >>;", "runtime error: cannot coerce Set to String"},
        {"say 5 union [1];",
         "runtime error: Set operator expects Array, Dict, Set, Bag, or PairList"},
        {"say [1] ⊂ \"1\";",
         "runtime error: Set operator expects Array, Dict, Set, Bag, or PairList"},
        {"say null ∖ [1];",
         "runtime error: Set operator expects Array, Dict, Set, Bag, or PairList"},
        {"say 1 ... 1E15;", "runtime error: range 1 ... 1000000000000000 is too large: it would "
                            "hold more than 100000000 numbers"},
        {"let n := 1E15; for (i in 1 ... n) { say i; }",
         "runtime error: range 1 ... 1000000000000000 is too large: it would hold more than "
         "100000000 numbers"},
        {"say (2 ** 63) ... -(2 ** 63);", "runtime error: range 9223372036854775807 ... "
                                          "-9223372036854775808 is too large: it would hold more "
                                          "than 100000000 numbers"},
        {"let v := 1 |> ^^; say ^^;", "runtime error: use of undeclared identifier '^^'"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(testing::source_outcome_at_levels(c.source), "!" + std::string(c.error))
            << c.source;
}

TEST(Operators, UnknownOperatorsFailBeforeTheirOperands) {
    // "->" reaches the evaluator as a Binary node; neither side may run.
    EXPECT_EQ(testing::source_outcome("function f() { say \"called\"; return 1; }\nsay f() -> f();",
                                      testing::kPlainLevel),
              "!runtime error: unsupported binary operator '->'");

    // Texts the parser never makes: operands that would fail if evaluated.
    Runtime runtime = Runtime::with_policy({}, {});
    // The scope is empty, so evaluating the identifier below would fail with an undeclared-name
    // error. Getting the unsupported-operator error instead proves that the operator is checked
    // first.
    EnvRef scope = Environment::make({});
    ast::Identifier missing;
    missing.name = Symbol::intern("no_such_name");
    // The message quotes op_text, while op is what marks the operator as unsupported, so a
    // hand-built node has to set both. The nodes live on the stack and point at one another, and
    // they must outlive the call.
    ast::Unary unary;
    unary.op_text = Symbol::intern("?!");
    unary.op = UnaryOp::Unsupported;
    unary.argument = &missing;
    Result<Value> unary_result = runtime.eval_unary(&unary, scope);
    ASSERT_TRUE(unary_result.is_error());
    EXPECT_EQ(unary_result.error().display(), "runtime error: unsupported unary operator '?!'");

    // Both operands point at the same failing identifier, so evaluation of either side would
    // replace the expected error.
    ast::Binary binary;
    binary.op_text = Symbol::intern("=>");
    binary.op = BinaryOp::Unsupported;
    binary.left = &missing;
    binary.right = &missing;
    Result<Value> binary_result = runtime.eval_binary(&binary, scope);
    ASSERT_TRUE(binary_result.is_error());
    EXPECT_EQ(binary_result.error().display(), "runtime error: unsupported binary operator '=>'");

    // A shift takes its direction from the operation the parser resolved,
    // never from a spelling.
    Result<Value> left =
        runtime.eval_shift(BinaryOp::ShiftLeft, Value::number(1), Value::number(3));
    // 1 shifted left by 3 is 1 * 2^3 = 8.
    ASSERT_FALSE(left.is_error());
    EXPECT_EQ(left.value().as_number(), 8);
    Result<Value> right =
        runtime.eval_shift(BinaryOp::ShiftRight, Value::number(-5), Value::number(1));
    ASSERT_FALSE(right.is_error());
    // Right shifts of negative numbers round down: -5 / 2 is -2.5, which gives -3 and not the -2
    // that truncation would give.
    EXPECT_EQ(right.value().as_number(), -3);
}

// The kind decides what the same list of items becomes, so this one helper also builds the sets
// used below.
Value array_of(Kind kind, std::vector<Value> items) {
    return make_array(kind, std::move(items));
}

TEST(CollectionCommon, ReadOnlyArraysTakePartLikeArrays) {
    Value read_only =
        array_of(Kind::ReadOnlyArray, {Value::string("a"), Value::number(2), Value::number(2)});
    // Membership looks through a cell to the array inside it, and it compares without coercion:
    // the string "2" is not found although the number 2 is there.
    EXPECT_TRUE(common::collection_contains(read_only, Value::number(2)));
    EXPECT_TRUE(common::collection_contains(make_cell(read_only), Value::string("a")));
    EXPECT_FALSE(common::collection_contains(read_only, Value::string("2")));

    // The union is a set whatever the operands were, so the repeated 2 of the left side appears
    // once, and the items keep the order in which they were met.
    Result<Value> joined =
        common::collection_union(read_only, array_of(Kind::Array, {Value::number(3)}));
    ASSERT_FALSE(joined.is_error());
    EXPECT_EQ(joined.value().render(), "<< a, 2, 3 >>");
    Result<bool> subset =
        common::collection_subset(array_of(Kind::Array, {Value::number(2)}), read_only);
    ASSERT_FALSE(subset.is_error());
    EXPECT_TRUE(subset.value());
}

// Values that are strictly equal must have equal hashes, or a lookup by hash would miss an element
// that equality would find. The two dicts have separate buffers, so only their contents can make
// them equal.
TEST(CollectionCommon, HashAgreesWithStrictEquality) {
    auto* dict = new DictBuffer();
    dict->entries["k"] = Value::number(1);
    Value plain_dict = make_dict(Kind::Dict, dict);
    auto* frozen = new DictBuffer();
    frozen->entries["k"] = Value::number(1);
    Value read_only_dict = make_dict(Kind::ReadOnlyDict, frozen);
    std::string long_text(40, 'x');

    // Each pair is equal in spite of a difference that a careless hash would pick up. 0 and -0.0
    // differ in their bits, the two sets were filled in opposite order, and other pairs differ in
    // being read-only, wrapped in a cell or stored under a weak policy.
    const std::pair<Value, Value> equal_pairs[] = {
        {Value::number(0), Value::number(-0.0)},
        {array_of(Kind::Array, {Value::number(1)}),
         array_of(Kind::ReadOnlyArray, {Value::number(1)})},
        {make_cell(array_of(Kind::Array, {})), array_of(Kind::Array, {})},
        {array_of(Kind::Set, {Value::number(1), Value::number(2)}),
         array_of(Kind::Set, {Value::number(2), Value::number(1)})},
        {plain_dict, read_only_dict},
        {Value::string(long_text), Value::string(std::string(long_text))},
        {make_native_class("Array"), make_native_class("Array")},
        {make_pair("k", Value::number(1)), make_pair("k", Value::number(1))},
        {Value::stored_with_weak_policy(Value::number(5), true), Value::number(5)},
    };
    for (const auto& [a, b] : equal_pairs) {
        // Equality is asserted first because the hash check says something only about equal
        // values.
        ASSERT_TRUE(a.strict_eq(b)) << a.render() << " and " << b.render();
        EXPECT_EQ(strict_hash(a), strict_hash(b)) << a.render() << " and " << b.render();
    }
    // A text string and a binary string with the same byte are different values.
    EXPECT_FALSE(Value::string("a").strict_eq(Value::binary(std::string_view("a"))));
}

// Classes and objects built by hand, as the object model will build them.
struct ClassFixture : ::testing::Test {
    // GoogleTest builds a new fixture for each test, so no test sees a runtime that another has
    // used.
    Runtime runtime = Runtime::with_policy({}, {});

    // A class can have two kinds of parent: a link to another user class, or only the name of a
    // built-in one. The name stays unset when no built-in parent is given.
    static Ref<UserClassValue> make_class(std::string_view name, Ref<UserClassValue> parent = {},
                                          std::string_view builtin_parent = {}) {
        auto klass = Ref<UserClassValue>::make();
        klass->name = Symbol::intern(name);
        klass->parent = std::move(parent);
        if (!builtin_parent.empty())
            klass->builtin_parent = Symbol::intern(builtin_parent);
        return klass;
    }
    // Copying the reference keeps the caller's handle usable, and the value refers to the same
    // class record. The tests depend on that, since ordinary classes are told apart by record and
    // not by name.
    static Value class_value(const Ref<UserClassValue>& klass) {
        return Value::from(Kind::UserClass, Ref(klass));
    }
    // The base is the built-in value that an object of a derived collection wraps. Plain objects
    // leave it at the default Value.
    static Value object_of(const Ref<UserClassValue>& klass, Value base = {}) {
        auto object = Ref<ObjectValue>::make();
        object->klass = klass;
        object->base = std::move(base);
        return Value::from(Kind::Object, std::move(object));
    }
};

TEST_F(ClassFixture, InstanceofFollowsTheClassChain) {
    auto a = make_class("A");
    auto b = make_class("B", a);
    auto c = make_class("C", b);
    Value object = object_of(c);
    EXPECT_TRUE(runtime.value_instanceof(object, class_value(c)));
    EXPECT_TRUE(runtime.value_instanceof(object, class_value(a)));
    EXPECT_FALSE(runtime.value_instanceof(object_of(a), class_value(c)));
    // Another class of the same name is another class.
    EXPECT_FALSE(runtime.value_instanceof(object, class_value(make_class("A"))));
    // Object and Any accept an object whose classes name no built-in parent, whereas Collection
    // does not.
    EXPECT_TRUE(runtime.value_instanceof(object, Value::builtin_class("Object")));
    EXPECT_TRUE(runtime.value_instanceof(object, Value::builtin_class("Any")));
    EXPECT_FALSE(runtime.value_instanceof(object, Value::builtin_class("Collection")));
    EXPECT_FALSE(runtime.value_instanceof(Value::string("x"), class_value(a)));
}

TEST_F(ClassFixture, ExceptionsMatchByChainAndName) {
    auto error = make_class("MyError", {}, "Exception");
    auto type_exception = make_class("TypeException");
    // A plain string counts as an instance of a class derived from the built-in Exception, in line
    // with scripts that throw strings and catch them as exceptions.
    EXPECT_TRUE(runtime.value_instanceof(Value::string("boom"), class_value(error)));
    // A built-in parent is not matched by a hand-made class that merely has the name "Exception".
    // The checks after it show that a shared name is enough for TypeException but not for an
    // ordinary name such as Other.
    EXPECT_FALSE(runtime.value_instanceof(object_of(error), class_value(make_class("Exception"))));
    // Built-in exception classes made twice are the same class to the test.
    EXPECT_TRUE(runtime.value_instanceof(object_of(make_class("TypeException")),
                                         class_value(type_exception)));
    EXPECT_FALSE(
        runtime.value_instanceof(object_of(make_class("Other")), class_value(make_class("Other"))));
}

TEST_F(ClassFixture, DerivedCollectionsAnswerThroughTheirBase) {
    // Only List names the built-in parent. The object's class is Special, so the test for Array
    // has to climb one link before it finds the name.
    auto list = make_class("List", {}, "Array");
    auto special = make_class("Special", list);
    Value object = object_of(
        special, make_cell(array_of(Kind::Array, {Value::number(1), Value::string("x")})));
    EXPECT_TRUE(runtime.value_instanceof(object, Value::builtin_class("Array")));
    EXPECT_TRUE(runtime.value_instanceof(object, Value::builtin_class("Collection")));
    EXPECT_FALSE(runtime.value_instanceof(object, Value::builtin_class("Dict")));

    // The record pointer is borrowed from the object value, which has to stay alive while it is
    // used. Containment is answered by the array in the object's base, and an object without a
    // collection there contains nothing.
    auto* object_record = object.as<ObjectValue>();
    EXPECT_TRUE(runtime.object_builtin_collection_contains(*object_record, Value::string("x")));
    EXPECT_FALSE(runtime.object_builtin_collection_contains(*object_record, Value::number(2)));
    EXPECT_FALSE(runtime.object_builtin_collection_contains(
        *object_of(make_class("Plain")).as<ObjectValue>(), Value::number(1)));
}

TEST_F(ClassFixture, DoesLooksForTraitsByName) {
    auto trait = Ref<TraitValue>::make();
    trait->name = Symbol::intern("Printable");
    auto base = make_class("Base");
    // The trait is attached to Base only, so the object of Derived has it through the parent link.
    base->mutable_body().traits.push_back(trait);
    auto derived = make_class("Derived", base);
    Value object = object_of(derived);
    Value trait_value = Value::from(Kind::Trait, Ref(trait));
    EXPECT_TRUE(runtime.value_does_trait(object, trait_value));
    // A class value works as the right side too if its name equals that of a trait in the chain. A
    // string with the same text does not, because a name alone is neither a class nor a trait.
    EXPECT_TRUE(runtime.value_does_trait(object, class_value(make_class("Printable"))));
    EXPECT_FALSE(runtime.value_does_trait(object, Value::builtin_class("Array")));
    EXPECT_FALSE(runtime.value_does_trait(Value::number(1), trait_value));
    EXPECT_FALSE(runtime.value_does_trait(object, Value::string("Printable")));
}

} // namespace
} // namespace tevo
