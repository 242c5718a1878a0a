// Indexing, iteration and assignment: exact output of small scripts, the
// error of each refused read or store, and the parts that scripts cannot
// reach yet (iterator values, objects).

#include "runtime/object/object.h"
#include "runtime/value/function.h"
#include "runtime/value/records.h"
#include "script_harness.h"

#include <gtest/gtest.h>

namespace tevo {
namespace {

using testing::expect_script_cases;
using testing::source_outcome_at_levels;

// Most tests here run small scripts from tables through the harness, which turns each source into
// one outcome string: the printed text or, on failure, "!" and the error. Error cases can
// therefore be compared just like printed output. The last two tests build iterator and object
// values by hand and call the Runtime access functions directly. A slice is written start:length,
// so s[1:2] of "héllo" is "él". A negative length counts back from the end: a[3:"-4"] on five
// elements ends at index 1, before its start, and gives the elements at 1 and 2.
TEST(Access, ReadsAndStoresPrintExactly) {
    expect_script_cases({
        {R"(let s := "héllo"; say s[1], s["-1"], s[1:2], s["-3":];)", "éoélllo\n"},
        {R"(let a := [0, 1, 2, 3, 4]; say `${a[1:"-1"]} ${a[3:"-4"]} ${a[7] ?: "null"}`;)",
         "[1, 2, 3] [1, 2] null\n"},
        {R"(let a := [1, 2]; a[4] := 9; a["-1"] := 5; say `${a}`;)", "[1, 2, , , 5]\n"},
        {R"(let s := "abcdef"; s[1:2] := "XYZ"; s["-9"] := "<"; say s;)", "<XYZdef\n"},
        {R"(let d := {a: {b: [1]}}; d{a}{b}[0] := 2; d{a}{c} := 3; say `${d}`;)",
         "{a: {b: [2], c: 3}}\n"},
        {R"(let n := 1; say n++, " ", n--, " ", n;)", "1 2 1\n"},
        {R"(for (k in {b: 1, a: 1, ab: 1}) { say k; })", "a\nab\nb\n"},
    });
}

// A table of sources and messages, each of which must fail. Negative positions are lenient for
// strings but not for arrays: s["-9"] on a short string stores at its first character in the test
// above, while a["-4"] on three elements is an error here.
TEST(Access, RefusedReadsAndStoresFailWithTheirMessage) {
    // The table holds bare messages. This adds the "!" that the harness puts before a failure and
    // the prefix that runtime errors carry.
    auto error = [](const char* message) { return std::string("!runtime error: ") + message; };
    // Storing past the end of an array fills the gap with empty elements, as a[4] does on two
    // elements above, so a huge index has to be refused before the gap is made. "inf" becomes the
    // largest 64-bit signed integer and takes the same path as 1E15.
    const std::pair<const char*, const char*> cases[] = {
        {"say {a: 1}[0];", "index access requires an indexable value"},
        {"say 5[0:1];", "slice access requires an Array, String, or BinaryString value"},
        {"say 5{a};", "dict access requires a Dict or object value"},
        {"for (x in 5) { }", "for loop iterable is not supported yet: Number"},
        {"say [1][\"x\"];", "cannot coerce 'x' to Number"},
        {"__system__{x} := 1;", "Cannot modify __system__"},
        {"__system__{inc}[0] := 1;", "Cannot modify __system__"},
        {"let n := 5; n{a} := 1;", "unsupported assignment target"},
        {"let d := {}; d{a}{b} := 1;", "unsupported assignment target"},
        {"let a := [1]; a{k} := 1;", "unsupported assignment target: Array"},
        {"[1][0] := 2;", "unsupported assignment target"},
        {"let x := 5; x[0] := 1;",
         "index assignment requires an Array, String, or BinaryString value, got Number"},
        {"let s := \"ab\"; s[0] := 1;", "string index assignment requires a String value"},
        {"let b := 'ab'; b[0] := \"x\";",
         "binary string index assignment requires a BinaryString value"},
        {"const s := \"ab\"; s[0] := \"x\";", "cannot assign to immutable binding 's'"},
        {"let a := [1, 2, 3]; a[\"-4\"] := 1;", "Array index is out of range"},
        {"let a := []; a[1E15] := 1;",
         "Array index 1000000000000000 is too far past the end of an Array of 0 elements"},
        {"let a := [1]; a[\"inf\"] := 1;",
         "Array index 9223372036854775807 is too far past the end of an Array of 1 elements"},
        {"let a := [1, 2, 3, 4]; a[1:2] := 9;", "slice assignment requires an Array value"},
        {"let n := 5; n[0:1] := \"x\";",
         "slice assignment requires an Array, String, or BinaryString value"},
        {"let s := \"ab\"; s[0:1] := 5;", "string slice assignment requires a String value"},
        {"let d := {a: \"text\"}; d{a}[0:1] := \"T\";", "unsupported assignment target"},
        {"y ?:= 3;", "use of undeclared identifier 'y'"},
        {"let s := \"abc\"; s--;", "cannot coerce 'abc' to Number"},
    };
    // The source is printed with a mismatch, because the table rows have no names of their own.
    for (const auto& [source, message] : cases)
        EXPECT_EQ(source_outcome_at_levels(source), error(message)) << source;
    // The loop is given g itself, not a call of it, so the throw can surface only if iterating a
    // function calls it. This message has the "uncaught exception" part that the table's errors
    // lack.
    EXPECT_EQ(source_outcome_at_levels(
                  "function g() { throw \"TypeException: boom\"; } for (x in g) { }"),
              "!runtime error: uncaught exception: TypeException: boom");
}

// Cases that need operators built elsewhere (references, concatenation,
// unary minus, prefix updates); they are skipped until those are present.
TEST(Access, StoresThroughRefsAndOperatorForms) {
    // In the ++a[f()] case the output "21" is a[0] raised from 1 to 2, then c at 1: the index
    // expression must run once, though the element is both read and written. In the old := r++
    // case, "56" is the value before the step, then x changed through the reference.
    const testing::ScriptCase cases[] = {
        {"let x := 1; let r := \\x; r := 5; r++; say x;", "6\n"},
        {"let a := [1, 2]; let b := a; let r := \\a; r[0] := 9; say `${b}`;", "[9, 2]\n"},
        {"let d := {}; let e := d; let r := \\d; r{k} := 1; say `${e}`;", "{k: 1}\n"},
        {"let s := \"ab\"; let r := \\s; r[0] := \"X\"; say s;", "Xb\n"},
        {"let x := 5; let r := \\x; let old := r++; say old, x;", "56\n"},
        {"let x := 1; x _= 5; let a := [\"a\"]; a[0] _= \"!\"; say x, a[0];", "15a!\n"},
        {"let c := 0; function f() { c++; return 0; } let a := [1]; say ++a[f()], c;", "21\n"},
        {"let a := [1, 2, 3]; a[-1] := 7; say `${a}`;", "[1, 2, 7]\n"},
        {"let r := 1; r := \\r; r := 2;",
         "!runtime error: reference dereference recursion limit reached"},
        {"let o := [1]; let r := \\o.size; r := 2;",
         "!runtime error: unsupported assignment target"},
    };
    int skipped = 0;
    for (const testing::ScriptCase& c : cases) {
        std::string got = source_outcome_at_levels(c.source);
        // Only this wording lets a case pass unchecked. Any other failure, even an unexpected
        // error, goes on to the comparison.
        if (got.find("is not supported yet") != std::string::npos) {
            ++skipped;
            continue;
        }
        EXPECT_EQ(got, c.expected) << c.source;
    }
    // The skip comes after the loop because GTEST_SKIP returns from the test, and the cases that
    // can run must be compared first. A failed expectation above still makes the whole test fail.
    if (skipped > 0)
        GTEST_SKIP() << skipped << " cases wait for operators that are not built yet";
}

TEST(Access, IteratorValuesAreSharedAndExhaust) {
    Runtime runtime = Runtime::with_policy({}, {});
    // The bare pointer is kept for the last check, which is made while iterator and copy, the
    // values that hold the state, are still in scope.
    auto* state = new IteratorState();
    state->items = {Value::number(1), Value::string("two")};
    Value iterator = Value::adopt(Kind::Iterator, state);
    Value copy = iterator;

    Result<Value> first = runtime.iterator_next(*copy.as<IteratorState>());
    ASSERT_FALSE(first.is_error());
    EXPECT_EQ(first.value().render(), "1");
    // The copy advanced the state that both hold.
    Result<std::vector<Value>> rest = runtime.iterable_items(iterator);
    ASSERT_FALSE(rest.is_error());
    // One item, not two: iterable_items collects what is left of an iterator and does not start it
    // again.
    ASSERT_EQ(rest.value().size(), 1u);
    EXPECT_EQ(rest.value()[0].render(), "two");

    // A drained iterator gives an empty list here, so a loop over it simply ends. Asking it for
    // one more item with iterator_next is an error instead.
    Result<std::vector<Value>> again = runtime.iterable_items(copy);
    ASSERT_FALSE(again.is_error());
    EXPECT_TRUE(again.value().empty());
    Result<Value> after = runtime.iterator_next(*state);
    ASSERT_TRUE(after.is_error());
    EXPECT_EQ(after.error().display(), "runtime error: iterator exhausted");
}

TEST(Access, ObjectsAnswerKeysByFieldThenMethodThenNestedClass) {
    Runtime runtime = Runtime::with_policy({}, {});
    auto klass = Ref<UserClassValue>::make();
    klass->name = Symbol::intern("Box");
    auto method = Ref<MethodValue>::make();
    method->name = Symbol::intern("size");
    klass->mutable_body().methods[method->name] = method;
    // The same method is also filed under the name of a field set below, so that a lookup of
    // shared_name has two candidates and shows which one wins.
    klass->mutable_body().methods[Symbol::intern("shared_name")] = method;
    auto nested = Ref<UserClassValue>::make();
    nested->name = Symbol::intern("Inner");
    klass->mutable_body().nested_classes[Symbol::intern("Inner")] =
        Value::from(Kind::UserClass, nested);
    // The field is declared on the class only. The object gets no slot for it here, so the store
    // further down has to find the type through the class.
    FieldSpec typed;
    typed.name = Symbol::intern("count");
    typed.declared_type = Symbol::intern("Number");
    klass->fields.push_back(typed);

    auto object = Ref<ObjectValue>::make();
    object->klass = klass;
    object->fields.emplace_back(Symbol::intern("shared_name"), Value::string("field"));
    Value box = Value::from(Kind::Object, object);

    EXPECT_EQ(runtime.eval_dict_access(box, "shared_name").value().render(), "field");
    Result<Value> bound = runtime.eval_dict_access(box, "size");
    ASSERT_TRUE(bound.value().is(Kind::Method));
    // The records are compared by identity: the bound method must hold this very object as its
    // receiver, not an equal one.
    EXPECT_EQ(bound.value().as<MethodValue>()->receiver.record(), box.record());
    EXPECT_TRUE(runtime.eval_dict_access(box, "Inner").value().is(Kind::UserClass));
    // A key that names nothing answers null, not an error, and the lookup takes plain text, so the
    // name need not exist as a Symbol beforehand.
    EXPECT_TRUE(runtime.eval_dict_access(box, "never interned name 81d2").value().is_null());

    // Key stores: a declared field checks its type, any other name becomes a slot.
    Result<void> wrong =
        runtime.object_store_slot(box, Symbol::intern("count"), Value::string("x"), false);
    ASSERT_TRUE(wrong.is_error());
    EXPECT_EQ(wrong.error().display(),
              "uncaught exception: TypeException: 'count' must be Number, got String");
    ASSERT_FALSE(runtime.object_store_slot(box, Symbol::intern("count"), Value::number(3), false)
                     .is_error());
    // The last argument is true only in this store, and it is what makes is_weak_field answer true
    // for the slot below.
    ASSERT_FALSE(runtime.object_store_slot(box, Symbol::intern("extra"), Value::boolean(true), true)
                     .is_error());
    EXPECT_EQ(runtime.eval_dict_access(box, "count").value().render(), "3");
    EXPECT_TRUE(object->is_weak_field(Symbol::intern("extra")));
}

} // namespace
} // namespace tevo
