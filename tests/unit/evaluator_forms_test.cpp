// Errors and edge cases of switch, `default`, unpacking and `~=` that a
// script cannot show by itself: errors it cannot catch yet, and programs
// the validator refuses. Each runs at levels 0 and 2, which must agree.

#include "script_harness.h"

#include <gtest/gtest.h>

namespace tevo {
namespace {

using testing::expect_script_cases;

TEST(Switch, ErrorsAndScopes) {
    expect_script_cases({
        {"switch (\"x\" : <) { case 1: say 1; }", "!runtime error: cannot coerce 'x' to Number"},
        {"switch (2) { case 1: say 1; case nope(): say 2; case 2: say 3; }",
         "!runtime error: use of undeclared identifier 'nope'"},
        {"switch (1) { case 1: say 1; continue; case 2: nope(); }",
         "1\n!runtime error: use of undeclared identifier 'nope'"},
        // The subject is bound for the tests only, not in the bodies.
        {"switch (5) { case __tevo_switch_value: say \"self\"; }", "self\n"},
        {"switch (5) { case 5: say __tevo_switch_value; }",
         "!runtime error: use of undeclared identifier '__tevo_switch_value'"},
        // Outside a loop, `last` leaves the switch and reaches the top level.
        {"switch (1) { case 1: last; } say 2;",
         "!runtime error: loop control is not valid at top-level scope"},
        {"switch (1) { case 1: next; } say 2;", "2\n"},
    });
}

TEST(DefaultOperator, Errors) {
    expect_script_cases({
        {"say 5 default 7;", "!runtime error: default operator left operand expects Dict, "
                             "PairList, or Null, got Number"},
        {"say [1] default {a: 1};", "!runtime error: default operator left operand expects Dict, "
                                    "PairList, or Null, got Array"},
        {"say {a: 1} default <<1>>;",
         "!runtime error: default operator right operand expects Dict or PairList, got Set"},
        {"say null default 5;",
         "!runtime error: default operator right operand expects Dict or PairList, got Number"},
        {"say {{a: 1}} default [1];",
         "!runtime error: default operator right operand expects Dict or PairList, got Array"},
    });
}

TEST(DefinedOr, ReferenceChains) {
    // Each call returns a Ref to a local holding the next Ref, the last one
    // Null: 32 steps are read, a 33rd is too many.
    const std::string chain = "function chain(n) { if (n == 0) { return null; } let inner := "
                              "chain(n - 1); return \\inner; } ";
    EXPECT_EQ(testing::source_outcome_at_levels(chain + "say chain(32) ?: \"missing\";"),
              "missing\n");
    EXPECT_EQ(testing::source_outcome_at_levels(chain + "say chain(33) ?: \"missing\";"),
              "!runtime error: reference dereference recursion limit reached");
}

TEST(Unpacking, Errors) {
    expect_script_cases({
        {"let {a} := [1];",
         "!runtime error: Declaration unpacking expects Dict or PairList, got Array"},
        {"let {a} := 5;",
         "!runtime error: Declaration unpacking expects Dict or PairList, got Number"},
        {"let {a} := null;",
         "!runtime error: Declaration unpacking expects Dict or PairList, got Null"},
        {"const {a} := {a: 1}; a := 2;", "!runtime error: cannot assign to immutable binding 'a'"},
        {"let {a, Number b} := {a: 1, b: \"x\"};",
         "!runtime error: uncaught exception: TypeException: 'b' must be Number, got String"},
        {"let {String a} := {};",
         "!runtime error: uncaught exception: TypeException: 'a' must be String, got Null"},
        {"let {a := nope()} := {};", "!runtime error: use of undeclared identifier 'nope'"},
        {"let {(nope()): a} := {};", "!runtime error: use of undeclared identifier 'nope'"},
        // A default sees the scope of the declaration, where the pattern's
        // own names are not bound yet.
        {"let {a, b := a} := {a: 1};", "!runtime error: use of undeclared identifier 'a'"},
    });
}

TEST(Replacement, Errors) {
    expect_script_cases({
        {"let s := \"a\"; s ~= \"x\";",
         "!runtime error: ~= expects a regexp -> replacement expression"},
        {"let s := \"a\"; s ~= [1] -> \"x\";",
         "!runtime error: ~= expects a regexp -> replacement expression"},
        {"let b := 'x'; b ~= /x/ -> \"y\";",
         "!runtime error: cannot coerce BinaryString to String"},
        {"let s := [1]; s ~= /x/ -> \"y\";", "!runtime error: cannot coerce Array to String"},
        {"let s := \"a\"; s ~= /(/ -> \"y\";", "!runtime error: invalid regexp: missing ): ("},
        {"let s := \"abc\"; s ~= /b/ -> nope();",
         "!runtime error: use of undeclared identifier 'nope'"},
        // The target is read before anything on the right.
        {"nope ~= /b/ -> later();", "!runtime error: use of undeclared identifier 'nope'"},
        // On a path target the replacement is checked before the path class
        // is looked for.
        {"let s := \"x\"; s@\"a\" ~= \"b\";",
         "!runtime error: ~= expects a regexp -> replacement expression"},
        {"let s := \"x\"; s@\"a\" ~= /a/ -> \"b\";",
         "!runtime error: module 'std/path/tv' not found"},
    });
}

} // namespace
} // namespace tevo
