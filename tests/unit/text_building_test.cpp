// Templates, collection-literal elements, the operand text of the text
// operators and the method-name operand of "can".

#include "front/entry.h"
#include "runtime/value/records.h"
#include "script_harness.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

namespace tevo {
namespace {

// Runs the source as a script file at levels 0 and 2, which must agree, and
// gives the level-2 run.
testing::ScriptRun run_both_levels(std::string_view name, std::string_view source) {
    // Callers pass distinct names, since a run under a used name overwrites that script.
    std::filesystem::path script =
        std::filesystem::path(::testing::TempDir()) / (std::string(name) + ".tvx");
    // The stream is a temporary: it is destroyed at the end of this statement, which flushes and
    // closes the file before script_at_levels reads it.
    std::ofstream(script) << source;
    return testing::script_at_levels(script);
}

TEST(Templates, InterpolateTheDisplayTextOfEachValue) {
    // Null adds no text, neither alone nor inside the array, hence "two, ]cd". The regexp shows
    // its pattern without the flag i, and the set has dropped its second 3.
    auto run = run_both_levels("templates", R"(let items := [1, "two", null];
let empty := ``;
say `a${1}b${items}c${null}d${true}${1.5}${{k: 2}}`;
say "[", empty, "]";
say `${`nested ${2}`}|${/re(g)/i}|${<< 3, 3 >>}`;
)");
    ASSERT_FALSE(run.result.is_error()) << run.result.error().display();
    EXPECT_EQ(run.output.stdout_text, "a1b[1, two, ]cdtrue1.5{k: 2}\n[]\nnested 2|re(g)|<< 3 >>\n");
}

TEST(Templates, AFailingInterpolationProducesNoText) {
    // The x and the 1 come before the failing call, yet stdout ends at "before": say gets its
    // argument only once the template is complete, and the error ends the script before "after".
    auto run = run_both_levels("template_failure", R"(let f := 1;
say "before";
say `x${1}${f()}${2}`;
say "after";
)");
    ASSERT_TRUE(run.result.is_error());
    EXPECT_EQ(run.result.error().display(),
              "runtime error: attempted to call a non-function value");
    EXPECT_EQ(run.output.stdout_text, "before\n");
}

TEST(CollectionLiterals, KeepElementsInOrderAndSetsTheFirstOfEqualOnes) {
    // Equality looks at kind and content. The number 1 and the string "1" both stay and print
    // alike, so the set shows 1 twice; the two [1] arrays are separate but equal, so one goes.
    auto run = run_both_levels("collections", R"(let inner := [4];
say [0, inner, [], "x"];
say << 1, 2, 1, "1", 2 >>;
say << [1], [1], [2] >>;
say <<< 1, 1, 2 >>>;
)");
    ASSERT_FALSE(run.result.is_error()) << run.result.error().display();
    EXPECT_EQ(run.output.stdout_text,
              "[0, [4], [], x]\n<< 1, 2, 1 >>\n<< [1], [2] >>\n<<< 1, 1, 2 >>>\n");
}

TEST(CollectionLiterals, TheFirstFailingElementEndsTheLiteral) {
    // note prints its argument when evaluated, so the output tells which elements were reached:
    // "first" before the failing f(), and no "never" after it.
    auto run = run_both_levels("collection_failure", R"(function note(x) { say x; return x; }
let f := 1;
let items := [note("first"), f(), note("never")];
)");
    ASSERT_TRUE(run.result.is_error());
    EXPECT_EQ(run.result.error().display(),
              "runtime error: attempted to call a non-function value");
    EXPECT_EQ(run.output.stdout_text, "first\n");
}

TEST(OperandText, FollowsTheTableOfKinds) {
    Runtime runtime = Runtime::with_policy({}, {});
    struct Case {
        Value value;
        std::string_view text;
    };
    // Negative zero loses its sign, 1e21 is written out without an exponent, a regexp gives its
    // pattern without flags, and a cell gives the text of what it holds.
    for (const Case& c : {
             Case{Value(), ""},
             Case{Value::boolean(true), "true"},
             Case{Value::boolean(false), "false"},
             Case{Value::number(3.0), "3"},
             Case{Value::number(-0.0), "0"},
             Case{Value::number(0.1), "0.1"},
             Case{Value::number(1e21), "1000000000000000000000"},
             Case{Value::string("héllo"), "héllo"},
             Case{Value::regexp("a+b", "gi"), "a+b"},
             Case{make_cell(Value::string("in a cell")), "in a cell"},
         }) {
        auto text = runtime.value_to_operator_string(c.value);
        ASSERT_FALSE(text.is_error()) << text.error().display();
        EXPECT_EQ(text.value(), c.text);
    }
    // Here text is the expected error. The cell case names Bag, the kind inside, so the cell is
    // looked through before the kind is judged.
    for (const Case& c : {
             Case{Value::binary(std::string_view("ab")),
                  "runtime error: cannot coerce BinaryString to String"},
             Case{make_array(Kind::Array, {Value::number(1)}),
                  "runtime error: cannot coerce Array to String"},
             Case{make_array(Kind::Set, {}), "runtime error: cannot coerce Set to String"},
             Case{make_cell(make_array(Kind::Bag, {})),
                  "runtime error: cannot coerce Bag to String"},
         }) {
        auto text = runtime.value_to_operator_string(c.value);
        ASSERT_TRUE(text.is_error());
        EXPECT_EQ(text.error().display(), c.text);
    }
}

TEST(MemberNameOperand, ABareNameIsTheNameItselfAndOtherOperandsTheirText) {
    Runtime runtime = Runtime::with_policy({}, {});
    EnvRef scope = Environment::make({});
    // foo is bound to "bar" so that the two readings differ: the bare operand must give "foo",
    // while the template evaluates in this scope and gives "get_bar".
    scope->define_with_storage(Symbol::intern("foo"), Value::string("bar"), true, false);
    struct Case {
        std::string_view source, name;
    };
    for (const Case& c : {
             Case{"foo", "foo"}, // not looked up as a variable
             Case{"\"to_String\"", "to_String"},
             Case{"foo2", "foo2"},
             Case{"`get_${foo}`", "get_bar"},
             Case{"12", "12"},
         }) {
        auto parsed = parse_expression_with_source_file(c.source, std::nullopt).release_value();
        auto name = runtime.member_name_operand(parsed.expression, scope);
        ASSERT_FALSE(name.is_error()) << c.source << ": " << name.error().display();
        EXPECT_EQ(name.value(), c.name) << c.source;
    }
}

} // namespace
} // namespace tevo
