// The collection methods through their entry point, for what scripts
// cannot see: where a change lands (in place, or in a copy when the
// buffer is shared; in place along every road a script's call takes when
// the copy it answers is dropped), that hashed lookups agree with strict
// equality while elements change under the index, that ordered Dict views
// are cached, and that sorting survives comparators that are no order at
// all.

#include "front/entry.h"
#include "runtime/collection/common.h"
#include "runtime/collection/element_index.h"
#include "runtime/collection/methods.h"
#include "runtime/collection/sort.h"
#include "runtime/runtime_inner.h"
#include "runtime/value/records.h"
#include "script_harness.h"

#include <cmath>
#include <fmt/format.h>
#include <gtest/gtest.h>
#include <set>

namespace tevo {
namespace {

// Builds collection values from snippets of the language, calls their methods by name, and
// compares the answer's text, the receiver's text or the address of its buffer. eval() makes the
// values and call() passes them by reference to the collection entry point, while text() folds an
// answer or an error into one string. One runtime, scope and list of parsed programs serves a
// whole test, and googletest builds a fresh set for the next. The MergeSort tests use none of this
// and sort plain vectors, and the last test generates a script and reads what it prints.
class Collections : public ::testing::Test {
protected:
    Collections() : runtime(Runtime::with_policy({}, {})), scope(Environment::make({})) {
        runtime.set_echo_output(false);
        runtime.install_builtins(scope);
    }

    // A value written in the language, evaluated in one shared scope.
    Value eval(std::string_view source) {
        Result<ParsedExpression> parsed = parse_expression_with_source_file(source, std::nullopt);
        EXPECT_FALSE(parsed.is_error()) << source;
        // Holds the program for the rest of the test, because a function value, such as a sort
        // comparator, is called after eval() has returned and its local parse result is gone.
        programs.push_back(parsed.value().holder);
        runtime.set_current_program(parsed.value().holder);
        Result<Value> value = runtime.eval_expression(parsed.value().expression, scope);
        EXPECT_FALSE(value.is_error()) << source << ": " << value.error().display();
        // A failed evaluation is recorded above without stopping the test, and a default Value
        // stands in for the answer. An ASSERT could not be used here, since it returns nothing
        // from a function that must return a Value.
        return value.is_error() ? Value() : value.release_value();
    }

    // The receiver is a non-const reference because a write to a shared buffer gives the receiver
    // itself a new buffer; on a copy that change would be lost to the test.
    Result<Value> call(Value& receiver, std::string_view name, Positional positional = {},
                       Named named = {}) {
        return collection::call_collection_method(
            runtime.collection_calls(), receiver, name,
            CallArguments{std::move(positional), std::move(named)});
    }

    // The leading "!" marks an error, so one string comparison checks both the outcome and its
    // text.
    std::string text(Value& receiver, std::string_view name, Positional positional = {}) {
        Result<Value> result = call(receiver, name, std::move(positional));
        return result.is_error() ? "!" + result.error().display() : result.value().render();
    }

    Runtime runtime;
    EnvRef scope;
    std::vector<ProgramRef> programs;
};

Value num(double n) {
    return Value::number(n);
}

TEST_F(Collections, ChangesAnUnsharedReceiverWhereItLies) {
    Value array = eval("[1, 2, 3]");
    // The address is taken before the first write. Each answer below dies with its own statement,
    // so no leftover copy shares the buffer when the next call comes.
    HeapObject* buffer = array.record();
    for (int i = 0; i < 100; ++i)
        ASSERT_FALSE(call(array, "push", {num(i)}).is_error());
    ASSERT_FALSE(call(array, "pop").is_error());
    ASSERT_FALSE(call(array, "set", {num(0), num(9)}).is_error());
    EXPECT_EQ(array.record(), buffer) << "a write to an unshared buffer must not copy it";
    // 3 elements and 100 pushes make 103, the pop leaves 102, and setting index 0 replaces an
    // element without adding one.
    EXPECT_EQ(array_items(array).size(), 102u);

    Value dict = eval("{a: 1}");
    buffer = dict.record();
    ASSERT_FALSE(call(dict, "set", {Value::string("b"), num(2)}).is_error());
    EXPECT_EQ(dict.record(), buffer);
}

TEST_F(Collections, ASharedBufferIsCopiedBeforeAWriteAndItsOtherHoldersKeepTheirs) {
    Value array = eval("[1, 2]");
    // Copying the Value shares its buffer, so the push has to give array a buffer of its own and
    // leave other on the old one.
    Value other = array;
    ASSERT_FALSE(call(array, "push", {num(3)}).is_error());
    EXPECT_EQ(other.render(), "[1, 2]");
    EXPECT_EQ(array.render(), "[1, 2, 3]");

    Value set = eval("<< 1, 2 >>");
    Value before = set;
    // Emptying the shared buffer in place would empty before as well, so clear has to detach the
    // receiver just as push does.
    ASSERT_FALSE(call(set, "clear").is_error());
    EXPECT_EQ(before.render(), "<< 1, 2 >>");
    EXPECT_EQ(set.render(), "<<  >>");
}

TEST_F(Collections, ACellReceiverChangesItsContentForEveryHolder) {
    Value cell = make_cell(eval("[1]"));
    // Unlike a copied array, a copied cell still refers to the same content, so a push through one
    // holder is seen through the other.
    Value holder = cell;
    ASSERT_FALSE(call(cell, "push", {num(2)}).is_error());
    EXPECT_EQ(holder.render(), "[1, 2]");
}

TEST_F(Collections, ReadOnlyKindsAnswerReadsAndRefuseChanges) {
    Value system = runtime.current_system_value();
    std::string before = system.render();
    EXPECT_EQ(text(system, "set", {Value::string("x"), num(1)}),
              "!runtime error: Cannot modify __system__");
    EXPECT_EQ(text(system, "has", {Value::string("runtime")}), "true");
    EXPECT_EQ(system.render(), before);
    // This array has nothing to do with the system value, yet its refusal carries the same text:
    // the kind decides, not where the value came from.
    Value roots = make_array(Kind::ReadOnlyArray, {Value::string("/a"), num(1)});
    EXPECT_EQ(text(roots, "push", {num(2)}), "!runtime error: Cannot modify __system__");
    EXPECT_EQ(text(roots, "contains", {num(1)}), "true");
    EXPECT_TRUE(collection::common::collection_contains(roots, Value::string("/a")));
    EXPECT_FALSE(collection::common::collection_contains(roots, Value::string("/b")));
    // reverse is allowed on a read-only kind because it answers a new array; the next line checks
    // that roots keeps its order.
    EXPECT_EQ(text(roots, "reverse"), "[1, /a]");
    EXPECT_EQ(roots.render(), "[/a, 1]");
    // These answers come from the kind alone, with no receiver. A changing method is absent from a
    // read-only kind, and remove_first belongs to Bag but not to Set.
    EXPECT_FALSE(collection::has_collection_method(Kind::ReadOnlyDict, "set"));
    EXPECT_TRUE(collection::has_collection_method(Kind::ReadOnlyDict, "keys"));
    EXPECT_TRUE(collection::has_collection_method(Kind::Bag, "remove_first"));
    EXPECT_FALSE(collection::has_collection_method(Kind::Set, "remove_first"));
}

TEST_F(Collections, NamedArgumentsAndUnknownNamesFailBeforeAnythingChanges) {
    Value array = eval("[1]");
    Named named;
    named.push_back({"x", num(1)});
    // The positional 2 would be a valid push by itself, so the unchanged "[1]" below shows that
    // the named argument is refused before any element is added.
    Result<Value> result = call(array, "push", {num(2)}, std::move(named));
    ASSERT_TRUE(result.is_error());
    EXPECT_EQ(result.error().display(),
              "runtime error: push constructor does not support named arguments here");
    EXPECT_EQ(array.render(), "[1]");

    // Method names are case-sensitive: "Push" is unknown although "push" exists, and the error is
    // of kind Thrown.
    result = call(array, "Push");
    ASSERT_TRUE(result.is_error());
    EXPECT_EQ(result.error().kind(), TevoCoreError::Kind::Thrown);
    EXPECT_EQ(result.error().message(), "unsupported Array method 'Push'");
}

TEST_F(Collections, SetMembershipAgreesWithStrictEqualityThroughTheIndex) {
    // Enough elements that lookups go through the hash index.
    Value set = eval("<< 1 ... 40 >>");
    Value nan = num(std::nan(""));
    // Of the four values three go in: both NaNs, as neither equals the other, and -0, after which
    // 0 is a duplicate. That makes 40 + 3 = 43.
    ASSERT_FALSE(call(set, "add", {nan, nan, num(-0.0), num(0)}).is_error());
    EXPECT_EQ(array_items(set).size(), 43u) << "NaN is never equal to itself; -0 equals 0";
    EXPECT_EQ(text(set, "contains", {nan}), "false");
    EXPECT_EQ(text(set, "contains", {num(-0.0)}), "true");
    // The Number 1 is in the set, but strict equality keeps it apart from the String "1".
    EXPECT_EQ(text(set, "contains", {Value::string("1")}), "false");

    // A composite held in a cell is found by what it holds now.
    Value inner = make_cell(eval("[1]"));
    ASSERT_FALSE(call(set, "add", {inner}).is_error());
    // The cell changes after it was added, so whatever hash it had as [1] no longer fits its
    // content. The lookups below must still find it as [1, 2] and no longer as [1].
    ASSERT_FALSE(call(inner, "push", {num(2)}).is_error());
    EXPECT_EQ(text(set, "contains", {eval("[1, 2]")}), "true");
    EXPECT_EQ(text(set, "contains", {eval("[1]")}), "false");
    // Adding an equal plain array must be recognised as a duplicate: 43 elements and the cell make
    // 44, and the count stays there.
    ASSERT_FALSE(call(set, "add", {eval("[1, 2]")}).is_error());
    EXPECT_EQ(array_items(set).size(), 44u) << "the changed cell still counts as [1, 2]";
    EXPECT_TRUE(collection::common::collection_contains(set, eval("[1, 2]")));
}

TEST_F(Collections, APlainCompositeElementIsFoundAfterAChangeDeepInside) {
    // [cell] keeps its size when the cell's content grows, so it stays in
    // its bucket while its equality changes.
    Value inner = make_cell(eval("[1]"));
    std::vector<Value> elements;
    for (int i = 0; i < 20; ++i)
        elements.push_back(num(i));
    elements.push_back(make_array(Kind::Array, {inner}));
    Value set = make_array(Kind::Set, std::move(elements));
    // This lookup comes before the change, so an index made for it has seen the inner cell as [1].
    EXPECT_TRUE(collection::find_element(*set.as<ArrayBuffer>(), eval("[[1]]")));
    ASSERT_FALSE(call(inner, "push", {num(2)}).is_error());
    // Sitting in the right bucket is not enough: the lookup has to compare the elements as they
    // are now, or it would still report [[1]].
    EXPECT_FALSE(collection::find_element(*set.as<ArrayBuffer>(), eval("[[1]]")));
    EXPECT_TRUE(collection::find_element(*set.as<ArrayBuffer>(), eval("[[1, 2]]")));
}

TEST_F(Collections, AWriteByAnyOtherPathDropsTheSetIndex) {
    Value set = eval("<< 1 ... 40 >>");
    // This lookup builds the index that the next line requires; without it, the later check that
    // the index is gone would prove nothing.
    EXPECT_EQ(text(set, "contains", {num(5)}), "true");
    ASSERT_TRUE(set.as<ArrayBuffer>()->index);
    // mutable_array_items hands out the elements without going through a collection method. An
    // index kept across this push would know 40 elements and miss 99.
    mutable_array_items(set).push_back(num(99));
    EXPECT_FALSE(set.as<ArrayBuffer>()->index);
    EXPECT_EQ(text(set, "contains", {num(99)}), "true");
    ASSERT_FALSE(call(set, "remove", {num(99)}).is_error());
    EXPECT_EQ(text(set, "contains", {num(99)}), "false");
}

TEST_F(Collections, OrderedDictViewsSortOnceUntilTheDictChanges) {
    Value dict = eval("{b: 1, a: 2, c: 3}");
    EXPECT_EQ(text(dict, "sorted_keys"), "[a, b, c]");
    auto first = dict.as<DictBuffer>()->sorted_keys;
    // The values follow the order of their keys, not their own: a, b, c hold 2, 1, 3.
    EXPECT_EQ(text(dict, "values"), "<<< 2, 1, 3 >>>");
    EXPECT_EQ(dict.as<DictBuffer>()->sorted_keys, first) << "an unchanged Dict must not sort again";
    // The new key "0" sorts before "a", so a cached key list that outlived this write would be
    // both short and wrongly ordered.
    ASSERT_FALSE(call(dict, "set", {Value::string("0"), num(0)}).is_error());
    EXPECT_EQ(text(dict, "keys"), "<< 0, a, b, c >>");
    EXPECT_NE(dict.as<DictBuffer>()->sorted_keys, first);
}

TEST(MergeSort, StaysAPermutationWhateverTheComparatorAnswers) {
    std::vector<int> items(1000);
    for (int i = 0; i < 1000; ++i)
        items[i] = i % 37;
    // The fixed seed makes each run repeat the same answers. The comparator ignores its arguments
    // and returns one bit of the state, so it can contradict itself on the same pair.
    unsigned state = 12345;
    collection::merge_sort(items, [&](int, int) {
        state = state * 1103515245 + 12345;
        return (state >> 16) & 1;
    });
    std::vector<int> counts(37);
    for (int item : items)
        ++counts[item];
    // 1000 is 27 * 37 + 1, so the value 0 occurs 28 times and the others 27 times. A lost or
    // doubled item changes a count.
    for (int i = 0; i < 37; ++i)
        EXPECT_EQ(counts[i], 1000 / 37 + (i < 1000 % 37 ? 1 : 0));
}

TEST(MergeSort, IsStable) {
    std::vector<std::pair<int, int>> items;
    // The first number is the sort key and the second the original position, which the comparator
    // never looks at. Items with equal keys must therefore keep rising positions, such as (0, 0),
    // (0, 3), (0, 6).
    for (int i = 0; i < 200; ++i)
        items.emplace_back(i % 3, i);
    collection::merge_sort(items, [](auto& a, auto& b) { return a.first < b.first; });
    for (size_t i = 1; i < items.size(); ++i) {
        if (items[i - 1].first == items[i].first) {
            EXPECT_LT(items[i - 1].second, items[i].second);
        }
    }
}

TEST_F(Collections, SortSurvivesNaNKeysAndCallbacksThatLieOrFail) {
    // Where NaN keys land is the sort's own affair; nothing may be lost.
    Value array = eval("[3, 0/0, 1, 0/0, 2, \"x\", -1]");
    Result<Value> by_number = call(array, "sortnum");
    ASSERT_FALSE(by_number.is_error());
    // A multiset disregards order but keeps duplicates, so both NaNs have to be present wherever
    // they landed.
    std::multiset<std::string> texts;
    for (const Value& item : array_items(by_number.value()))
        texts.insert(item.render());
    EXPECT_EQ(texts, (std::multiset<std::string>{"-1", "1", "2", "3", "NaN", "NaN", "x"}));
    Value big = eval("1 ... 300");
    // The answers range from -1 to 1 and contradict each other: for (1, 2) it is 33 mod 3 - 1 =
    // -1, and for (2, 1) it is 27 mod 3 - 1 = -1, so each claims to come first.
    Value flaky = eval("fn (a, b) -> (a * 7 + b * 13) mod 3 - 1");
    Result<Value> sorted = call(big, "sort", {flaky});
    ASSERT_FALSE(sorted.is_error());
    // 300 * 301 / 2 = 45150, so the sum shows a lost or repeated element without assuming an
    // order.
    EXPECT_EQ(text(sorted.value(), "sum"), "45150");
    // Numbers have no method nope, so every call of this comparator fails. The sort treats that as
    // a tie, and being stable it leaves the order as it was.
    Value failing = eval("fn (a, b) -> a.nope()");
    EXPECT_EQ(text(big, "sort", {failing}), big.render()) << "every comparison counts as equal";
}

TEST_F(Collections, SetFarPastTheEndFailsInsteadOfExhaustingMemory) {
    Value array = eval("[1]");
    EXPECT_EQ(text(array, "set", {num(1e18), num(1)}),
              "!runtime error: Array index 1000000000000000000 is too far past the end of an Array "
              "of 1 elements");
    // An infinite index is reported as a number beginning like the largest signed 64-bit integer,
    // 9223372036854775807. The 35 characters compared end after its first seven digits.
    EXPECT_EQ(text(array, "set_weak", {num(INFINITY), num(1)}).substr(0, 35),
              "!runtime error: Array index 9223372");
    EXPECT_EQ(array.render(), "[1]");
}

TEST_F(Collections, JoinRefusesAResultOutOfProportion) {
    Value many = make_array(Kind::Array, std::vector<Value>(2048));
    // 2048 elements need 2047 separators of 1048576 bytes, close to 2 GiB and past the 1 GiB
    // limit, while the inputs themselves stay small.
    Value separator = Value::string(std::string(size_t{1} << 20, '-'));
    EXPECT_EQ(text(many, "join", {separator}),
              "!runtime error: join() result is too large: more than 1073741824 bytes");
}

TEST_F(Collections, ConstructorsByClassName) {
    auto construct = [&](std::string_view name, Positional positional, Named named = {}) {
        std::optional<Result<Value>> made = collection::construct_collection(
            runtime.collection_calls(), name,
            CallArguments{std::move(positional), std::move(named)});
        // An empty optional means the name is no collection class, which differs from a collection
        // constructor that ran and failed.
        if (!made)
            return std::string("not mine");
        return made->is_error() ? "!" + made->error().display() : made->value().render();
    };
    EXPECT_EQ(construct("Set", {num(1), num(1), num(2)}), "<< 1, 2 >>");
    EXPECT_EQ(construct("Bag", {num(1), num(1)}), "<<< 1, 1 >>>");
    // Two-element arrays serve as pairs, and the later value wins when a key repeats. A bare
    // number, as in the next check, is no pair.
    EXPECT_EQ(construct("Dict", {eval("[\"b\", 1]"), eval("[\"b\", 2]")}), "{b: 2}");
    EXPECT_EQ(construct("Dict", {num(1)}), "!runtime error: expected Pair-like value");
    Named named;
    named.push_back({"x", num(1)});
    EXPECT_EQ(construct("Array", {}, std::move(named)),
              "!runtime error: Array constructor does not support named arguments here");
    EXPECT_EQ(construct("Channel", {}), "not mine");
}

// A changing method answers with a copy of its receiver. Dropped, that
// copy must cost nothing: the change lands in the buffer the collection
// lies in, along every road a call takes (a loop of the main program, a
// function's local, a closure's captured variable, an object's collection
// base), with the fast path on and off (on, the functions run lowered). A
// copied buffer, which would cost the whole collection on every call,
// shows as a new address.
TEST(CollectionBuffers, AChangeWhoseCopyIsDroppedCopiesNothing) {
    struct Family {
        const char* made;
        const char* filled; // by `i` from 1 to 100: past the Dict's scan limit
        // Each change is tried alone, on a newly made and filled collection, so one entry cannot
        // affect the next.
        std::vector<const char*> changes;
    };
    const std::vector<Family> families = {
        {"{}",
         "x.set(\"k\" _ i, i)",
         {"x.remove(\"k5\")", "x.remove(\"absent\")", "x.remove(Pair(\"k1\", 1))", "x.clear()",
          "x.set(\"n\", 1)", "x.set_weak(\"n\", 1)", "x.add(\"n\", 1)", "x.add([\"n\", 1])",
          "x.add_weak(\"n\", 1)"}},
        {"Table()", "x.set(\"k\" _ i, i)", {"x.remove(\"k5\")", "x.clear()", "x.set(\"n\", 1)"}},
        {"[]",
         "x.push(i)",
         {"x.push(1)", "x.append(1)", "x.add(1)", "x.push_weak(1)", "x.unshift(1)", "x.prepend(1)",
          "x.unshift_weak(1)", "x.set(0, 1)", "x.set_weak(0, 1)", "x.pop()", "x.shift()",
          "x.clear()"}},
        {"Stack()", "x.push(i)", {"x.push(1)", "x.clear()"}},
        {"Set()",
         "x.add(i)",
         {"x.remove(5)", "x.add(0)", "x.add_weak(0)", "x.push(0)", "x.clear()"}},
        {"Tags()", "x.add(i)", {"x.remove(5)", "x.clear()"}},
        {"Bag()",
         "x.add(i)",
         {"x.remove(5)", "x.remove_first(5)", "x.add(1)", "x.push_weak(1)", "x.clear()"}},
        {"Tally()", "x.add(i)", {"x.remove(5)", "x.remove_first(5)"}},
        {"PairList()",
         "x.add(\"k\" _ i, i)",
         {"x.remove(\"k5\")", "x.remove(Pair(\"k1\", 1))", "x.add(\"n\", 1)", "x.set(\"n\", 1)",
          "x.set_weak(\"n\", 1)", "x.clear()"}},
    };
    // The four subclasses provide the objects with a collection base. The script gathers failures
    // in two lists instead of stopping, so one run names every change that went wrong.
    std::string source = "from std/test/buffers import buffer_of;\n"
                         "from std/test/lowering import is_lowered, fast_path_on;\n"
                         "class Table extends Dict; class Stack extends Array;\n"
                         "class Tags extends Set; class Tally extends Bag;\n"
                         "let copied := []; let unlowered := [];\n";
    // Each change as a String literal, to name it in the list of those that copied.
    auto quoted = [](std::string_view text) {
        std::string literal = "\"";
        // Only double quotes need escaping, because none of the change texts contains a backslash
        // once C++ has read it.
        for (char c : text)
            literal += c == '"' ? std::string("\\\"") : std::string(1, c);
        return literal + "\"";
    };
    int number = 0;
    for (const Family& family : families)
        for (const char* change : family.changes) {
            // The address is read after the 100 fills, so only the change under test can make it
            // differ. Doubled braces are literal ones to fmt.
            std::string made = fmt::format("let x := {}; for (i in 1 ... 100) {{ {}; }} "
                                           "let before := buffer_of(x);",
                                           family.made, family.filled);
            // The number in {4} keeps names apart, as all cases share one script. The loop that
            // runs once gives x and before a scope of their own at the top level. The last line
            // reports a local function whose lowered state differs from the fast path setting, so
            // it must be lowered with the path on and not lowered with it off.
            source += fmt::format(
                "let what_{4} := {2} _ \" on {3}\";\n"
                "for (once in 1 ... 1) {{ {0} {1}; "
                "copied.push(what_{4} _ \" at the top level\") if buffer_of(x) ne before; }}\n"
                "function local_{4}() {{ {0} {1}; return buffer_of(x) eq before; }}\n"
                "copied.push(what_{4} _ \" on a local\") unless local_{4}();\n"
                "function captured_{4}() {{ {0} let change := fn () -> {1}; change(); "
                "return buffer_of(x) eq before; }}\n"
                "copied.push(what_{4} _ \" on a captured variable\") unless captured_{4}();\n"
                "unlowered.push(what_{4}) unless is_lowered(local_{4}) eq fast_path_on();\n",
                made, change, quoted(change), family.made, number++);
        }
    source += "say copied, unlowered;";
    // Both lists must print empty: no change moved a buffer, and no local function was lowered or
    // left unlowered against the setting.
    EXPECT_EQ(testing::source_outcome_at_levels(source), "[][]\n");
}

} // namespace
} // namespace tevo
