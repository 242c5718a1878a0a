/*
 * Builds values of many kinds through small factory helpers and checks what they report about
 * themselves: text storage, truth, equality, conversion to numbers, rendering, weak storage,
 * release and dereferencing. The tests share no state beyond those helpers, so each can run alone.
 * Where a test puts a cell inside its own content, it empties the content before it ends, since
 * the cell would otherwise keep itself alive.
 */
#include "runtime/object/object.h"
#include "runtime/runtime.h"
#include "runtime/value/function.h"
#include "runtime/value/records.h"
#include "script_harness.h"

#include <cmath>
#include <fmt/format.h>
#include <gtest/gtest.h>

namespace tevo {
namespace {

Value array(std::vector<Value> items) {
    return make_array(Kind::Array, std::move(items));
}
Value num(double n) {
    return Value::number(n);
}
Value str(std::string_view s) {
    return Value::string(s);
}

// Entries are assigned by key, so of two with the same key the later one stays. The buffer is
// handed over to make_dict and not deleted here.
Value dict(std::vector<std::pair<std::string, Value>> entries, Kind kind = Kind::Dict) {
    auto* buffer = new DictBuffer();
    for (auto& [key, value] : entries)
        buffer->entries[key] = std::move(value);
    return make_dict(kind, buffer);
}

// Every call makes a new class record, so two objects made with one name share neither identity
// nor class.
Value object_of_class(std::string_view name) {
    auto klass = Ref<UserClassValue>::make();
    klass->name = Symbol::intern(name);
    auto object = Ref<ObjectValue>::make();
    object->klass = std::move(klass);
    return Value::from(Kind::Object, std::move(object));
}

TEST(Value, IsSixteenBytesAndKeepsShortTextsInline) {
    // Checked at compile time: a larger Value stops the build and not just this test.
    static_assert(sizeof(Value) == 16);
    Value short_text = str("fourteen bytes");
    Value long_text = str("fifteen bytes!!");
    EXPECT_EQ(short_text.text(), "fourteen bytes");
    EXPECT_EQ(long_text.text(), "fifteen bytes!!");
    // Counts characters, not bytes: 5 + 1 + 6 + 1 + 7 = 20, while the six accented letters take
    // two bytes each and make the text 26 bytes long.
    EXPECT_EQ(str("héllo wörld, ünïcödé").character_count(), 20u);
    EXPECT_FALSE(str("héllo wörld, ünïcödé").text_is_ascii());
}

// Every short length, from a block of exactly that size (the sanitizer
// sees any read past it), with bytes that would sign-extend: the text comes
// back whole, and two values of one text are equal and have equal bytes.
TEST(Value, ShortTextsOfEveryLengthLieWhole) {
    for (size_t size = 0; size <= Value::kInlineTextLimit; ++size) {
        auto bytes = std::make_unique<char[]>(size);
        // Even places get plain letters from 0x41 up and odd places bytes from 0xF1 up, which are
        // negative where char is signed.
        for (size_t i = 0; i < size; ++i)
            bytes[i] = static_cast<char>(i % 2 ? 0xF0 + i : 0x41 + i);
        std::string_view text(bytes.get(), size);
        for (Value made : {Value::string(text), Value::binary(text)}) {
            SCOPED_TRACE(size);
            EXPECT_TRUE(made.text_is_inline());
            EXPECT_EQ(made.text(), text);
            // Made from a copy at another address, so the equality below cannot come from a shared
            // pointer.
            Value again = made.is_string() ? Value::string(std::string(text))
                                           : Value::binary(std::string(text));
            EXPECT_TRUE(made.strict_eq(again));
            // Compares the whole object, so bytes that a short text leaves unused must also be the
            // same each time.
            EXPECT_EQ(std::memcmp(&made, &again, sizeof(Value)), 0);
        }
    }
    // A default string_view has a null data pointer; it must still give the ordinary empty text.
    EXPECT_TRUE(Value::string(std::string_view()).strict_eq(str("")));
}

// A derived text is written at its first read, whichever accessor reads
// first, then kept; it is never appended to in place.
TEST(Value, DerivedTextIsWrittenOnceAtItsFirstRead) {
    // The counter is held by reference, which lets the const write_text raise it and lets the test
    // read it after the record has been adopted.
    struct Counted final : DerivedTextRecord {
        explicit Counted(int& count) : writes(count) {}
        std::string write_text() const override {
            ++writes;
            // 16 characters in 17 bytes, as é takes two, so a byte count taken for a character
            // count would show.
            return "sixteen bytes, é";
        }
        int& writes;
    };
    using FirstRead = void (*)(const Value&);
    const FirstRead first_reads[] = {
        [](const Value& v) { EXPECT_EQ(v.text(), "sixteen bytes, é"); },
        [](const Value& v) { EXPECT_EQ(v.character_count(), 16u); },
        [](const Value& v) { EXPECT_FALSE(v.text_is_ascii()); },
    };
    for (FirstRead first_read : first_reads) {
        int writes = 0;
        Value text = Value::adopt(Kind::String, new Counted(writes));
        EXPECT_EQ(writes, 0);
        first_read(text);
        EXPECT_EQ(writes, 1);
        // The refused append must leave no trace: the reads that follow still see the old text,
        // and the count stays at 1.
        EXPECT_FALSE(text.append_text_in_place("!"));
        EXPECT_TRUE(text.strict_eq(str("sixteen bytes, é")));
        EXPECT_EQ(text.character_count(), 16u);
        EXPECT_FALSE(text.text_is_ascii());
        EXPECT_EQ(writes, 1);
    }
}

TEST(Value, TruthFollowsTheKindTable) {
    // NaN counts as true, while both zeros are false. Texts and containers go by being empty, not
    // by content: "0" and an array holding one null are true.
    EXPECT_TRUE(num(std::nan("")).is_truthy());
    EXPECT_FALSE(num(-0.0).is_truthy());
    EXPECT_TRUE(str("0").is_truthy());
    EXPECT_FALSE(Value::binary("").is_truthy());
    EXPECT_FALSE(dict({}).is_truthy());
    EXPECT_TRUE(make_pair("k", Value()).is_truthy());
    EXPECT_FALSE(Value().is_truthy());
    EXPECT_TRUE(array({Value()}).is_truthy());
}

TEST(Value, StrictAndCoercedEquality) {
    EXPECT_FALSE(num(std::nan("")).strict_eq(num(std::nan(""))));
    EXPECT_TRUE(num(0).strict_eq(num(-0.0)));
    EXPECT_FALSE(str("abc").strict_eq(Value::binary("abc")));
    // The read-only form of an array or dict equals the plain one when the contents match,
    // although the kinds differ.
    EXPECT_TRUE(
        array({num(1), num(2)}).strict_eq(make_array(Kind::ReadOnlyArray, {num(1), num(2)})));
    EXPECT_TRUE(
        make_array(Kind::Set, {num(1), num(2)}).strict_eq(make_array(Kind::Set, {num(2), num(1)})));
    // Order is ignored but repeats are counted: {1, 1, 2} equals {1, 2, 1} and not {1, 2, 2},
    // which has the same size and the same distinct members.
    Value bag = make_array(Kind::Bag, {num(1), num(1), num(2)});
    EXPECT_TRUE(bag.strict_eq(make_array(Kind::Bag, {num(1), num(2), num(1)})));
    EXPECT_FALSE(bag.strict_eq(make_array(Kind::Bag, {num(1), num(2), num(2)})));
    EXPECT_TRUE(dict({{"a", num(1)}}).strict_eq(dict({{"a", num(1)}}, Kind::ReadOnlyDict)));
    // Objects compare by identity, so a twin with the same class name is not equal.
    Value a = object_of_class("P"), b = object_of_class("P");
    EXPECT_FALSE(a.strict_eq(b));
    EXPECT_TRUE(a.strict_eq(a));
    EXPECT_TRUE(make_native_function("f").strict_eq(make_native_function("f")));
    // A boolean takes part as 1 or 0, so true equals 1 but not 2. Text is not turned into a number
    // here.
    EXPECT_TRUE(Value::boolean(true).coerced_eq(num(1)));
    EXPECT_TRUE(Value::boolean(false).coerced_eq(num(0)));
    EXPECT_FALSE(Value::boolean(true).coerced_eq(num(2)));
    EXPECT_FALSE(str("1").coerced_eq(num(1)));
}

TEST(Value, NumberConversion) {
    struct Case {
        const char* text;
        double number;
    };
    for (Case c : {Case{" 12 ", 12},
                   {"0x1F", 31},
                   {"-0x10", -16},
                   {"0b101", 5},
                   {"0o17", 15},
                   {"0x+1f", 31},
                   {"1e3", 1000},
                   {".5", 0.5},
                   {"5.", 5},
                   {"-inf", -HUGE_VAL},
                   {"\u00a012\u2003", 12}}) {
        auto result = str(c.text).to_number();
        ASSERT_FALSE(result.is_error()) << c.text;
        EXPECT_EQ(result.value(), c.number) << c.text;
    }
    // Tested apart from the table because NaN is unequal to itself and EXPECT_EQ would fail.
    EXPECT_TRUE(std::isnan(str("NaN").to_number().value()));
    // The message quotes the text as given, with its spaces, though conversion skips them at the
    // ends.
    for (const char* bad : {"0x", "1_000", "", "  ", "-", "0xG", "abc"}) {
        auto result = str(bad).to_number();
        ASSERT_TRUE(result.is_error()) << bad;
        EXPECT_EQ(result.error().display(),
                  fmt::format("runtime error: cannot coerce '{}' to Number", bad));
    }
    EXPECT_EQ(Value::boolean(true).to_number().value(), 1);
    EXPECT_EQ(Value::binary("1").to_number().error().display(),
              "runtime error: value cannot be coerced to Number");
    // Stricter than to_number: " 12" and "0x10" convert, yet neither counts as comparable.
    EXPECT_TRUE(str("inf").is_numeric_comparable());
    EXPECT_TRUE(str("1e3").is_numeric_comparable());
    EXPECT_FALSE(str(" 12").is_numeric_comparable());
    EXPECT_FALSE(str("0x10").is_numeric_comparable());
    EXPECT_FALSE(str("").is_numeric_comparable());
}

TEST(Value, RenderTable) {
    // Dict keys come out sorted, a pair list keeps its order and repeats, null inside an array
    // leaves an empty place, and the invalid byte FF becomes U+FFFD.
    const std::pair<Value, const char*> cases[] = {
        {dict({{"b", num(1)}, {"a", array({num(1), str("x")})}}), "{a: [1, x], b: 1}"},
        {make_pair_list({{"k", num(1)}, {"k", num(2)}}), "{{k: 1, k: 2}}"},
        {make_pair("k", num(2)), "new Pair(pair:[\"k\",2])"},
        {array({num(1), Value(), num(3)}), "[1, , 3]"},
        {make_array(Kind::Set, {}), "<<  >>"},
        {make_array(Kind::Bag, {}), "<<<  >>>"},
        {make_pair_list({}), "{{}}"},
        {Value::binary("a\xff"), "a\xef\xbf\xbd"},
        {Value::regexp("a+", "i"), "a+"},
        {make_native_function("to_string"), "<NativeFunction to_string>"},
        {Value::builtin_class("Array"), "<Class Array>"},
        {object_of_class("Point"), "<Point instance>"},
    };
    for (const auto& [value, text] : cases)
        EXPECT_EQ(value.render(), text);
}

TEST(Value, StoragePolicyAndWeakForms) {
    // A stored composite becomes a cell that every copy shares.
    Value stored = Value::stored_with_weak_policy(array({array({num(1)})}), false);
    ASSERT_TRUE(stored.is(Kind::Cell));
    EXPECT_TRUE(array_items(cell_content(stored))[0].is(Kind::Cell)); // inner composites too
    // Copying the value copies the reference to the cell, so the push through the copy shows in
    // the original.
    Value copy = stored;
    mutable_array_items(cell_content(copy)).push_back(num(2));
    EXPECT_EQ(stored.render(), "[[1], 2]");

    // A weak store of a scalar or a read-only table boxes it strongly.
    Value boxed = Value::stored_with_weak_policy(num(5), true);
    EXPECT_TRUE(boxed.is(Kind::WeakBox));
    EXPECT_EQ(boxed.resolve_weak_value().as_number(), 5);
    EXPECT_TRUE(
        Value::stored_with_weak_policy(dict({}, Kind::ReadOnlyDict), true).is(Kind::WeakBox));

    // A weak store of something nothing else holds reads Null at once...
    Value gone = Value::stored_with_weak_policy(array({num(1)}), true);
    EXPECT_TRUE(gone.is(Kind::WeakCell));
    EXPECT_TRUE(gone.resolve_weak_value().is_null());
    EXPECT_EQ(gone.type_name(), "Null");
    // ...while a strongly held target stays readable until it is let go.
    Value strong = object_of_class("P");
    Value weak = Value::stored_with_weak_policy(strong, true);
    EXPECT_TRUE(weak.resolve_weak_value().is(Kind::Object));
    // Drops the last strong reference; the weak value then reads as null and false without being
    // stored again.
    strong = Value();
    EXPECT_TRUE(weak.resolve_weak_value().is_null());
    EXPECT_FALSE(weak.is_truthy());
}

// Released on a stack of one MiB: a release that recursed through the
// hundred thousand links would need more than ten bytes a link.
TEST(Value, ReleasingALongChainDoesNotRecurse) {
    // The chain is built on the ordinary stack; just its release runs on the small one.
    Value chain;
    for (int i = 0; i < 100'000; ++i)
        chain = make_cell(array({std::move(chain)}));
    testing::on_stack_of(size_t{1} << 20, [&] { chain = Value(); });
    EXPECT_TRUE(chain.is_null());
}

TEST(Value, SelfContainingValuesRenderAndCompare) {
    Value cell = make_cell(array({num(1)}));
    mutable_array_items(cell_content(cell)).push_back(cell);
    EXPECT_EQ(cell.render(), "[1, ...]"); // the marker where it meets itself
    // The comparison must end although the content leads back to the cell.
    EXPECT_TRUE(cell.strict_eq(cell));
    mutable_array_items(cell_content(cell)).clear(); // break the cycle
}

TEST(Runtime, DereferencingFollowsChainsUpToItsLimit) {
    Runtime runtime = Runtime::with_policy({}, {});
    Value value = num(7);
    // 31 nested cells still resolve to 7. The 32nd added below gives an error, not a partly
    // resolved value.
    for (int i = 0; i < 31; ++i)
        value = make_cell(std::move(value));
    EXPECT_EQ(runtime.deref_value(value).value().as_number(), 7);
    value = make_cell(std::move(value));
    EXPECT_EQ(runtime.deref_value(value).error().display(),
              "runtime error: reference dereference recursion limit reached");
}

} // namespace
} // namespace tevo
