// Small programs with their exact output or error, run at optimisation
// levels 0 and 2 (both must agree).

#include "script_harness.h"

#include <gtest/gtest.h>

namespace tevo {
namespace {

using testing::expect_script_cases;

// An expected text holds what the program printed, then "!" and the error if the run failed, so
// output from before the failure is checked too. say writes its values without separators and ends
// the line; print ends none, so "print; say;" adds a single empty line.
TEST(Evaluator, StatementsAndScopes) {
    // A second let of a name in one scope is allowed, while a const cannot be assigned. Functions
    // made in a for loop keep the x of their own pass, hence "12" and not "22". A last inside a
    // bare block passes through it and leaves the loop around it. Declaring __system__ does not
    // hide the built-in one.
    expect_script_cases({
        {"say 1, \"a\", 2.5; print; say;", "1a2.5\n\n"},
        {"let x := 1; let x := 2; say x;", "2\n"},
        {"const c := 1; c := 2;", "!runtime error: cannot assign to immutable binding 'c'"},
        {"y := 1;", "!runtime error: assignment to undeclared identifier 'y'"},
        {"function f() { w := 1; } f();",
         "!runtime error: assignment to undeclared identifier 'w'"},
        {"say z;", "!runtime error: use of undeclared identifier 'z'"},
        // An exception the top level lets through ends the run as a runtime
        // error; one from __main__, async or not, keeps its own kind.
        {"throw \"boom\";", "!runtime error: uncaught exception: boom"},
        {"function __main__(args) { throw \"boom\"; }", "!uncaught exception: boom"},
        {"async function __main__(args) { throw \"boom\"; }", "!uncaught exception: boom"},
        {"say __system__{runtime};", "tevo-core\n"},
        {"let __system__ := 5; say __system__{platform};", "linux\n"},
        {"return 1;", "!runtime error: return is not valid at top-level scope"},
        {"last;", "!runtime error: loop control is not valid at top-level scope"},
        {"throw \"boom\";", "!runtime error: uncaught exception: boom"},
        {"say 1; die \"x\";", "1\n!runtime error: uncaught exception: Exception: x"},
        {"assert 0;", "!runtime error: uncaught exception: Assertion failed"},
        {"if (null) { say 1; } else if (0) { say 2; } else { say 3; }", "3\n"},
        {"say 1 unless 0; say 2 if 0;", "1\n"},
        {"for (x in []) { say x; } else { say \"empty\"; }", "empty\n"},
        {"let fs := []; let n := 0; for (x in [1, 2]) { fs[n] := fn () -> x; n += 1; } say "
         "fs[0](), fs[1]();",
         "12\n"},
        {"for (const x in [1]) { x := 2; }",
         "!runtime error: cannot assign to immutable binding 'x'"},
        {"for (x in [1]) { x := 2; say x; }", "2\n"},
        {"let n := 0; while (n < 3) { n := n + 1; next if n == 2; say n; }", "1\n3\n"},
        {"let n := 0; while (1) { n := n + 1; { last if n == 2; } } say n;", "2\n"},
    });
}

// Loops of the main program run through lowered nodes: what ends the run
// inside them ends it as the tree walker does.
TEST(Evaluator, MainProgramLoops) {
    // A loop takes the last and next of its own body, even from a nested block; the last that
    // follows the inner loop has no loop around it and fails at top level. With s as "4" and u
    // unset, two passes give 4 + 1 + 1 = 6 and 0 + 1 + 2 = 3, printed as "63". Assigning to ref
    // writes into r, so r ends as 2. The const loop under while (true) ends only through its
    // error.
    expect_script_cases({
        {"for (i in 1 ... 3) { say i; die \"x\" if i == 2; }",
         "1\n2\n!runtime error: uncaught exception: Exception: x"},
        {"let t := 0; for (i in 1 ... 3) { t += i; y := 1; }",
         "!runtime error: assignment to undeclared identifier 'y'"},
        {"const q := 2; for (i in 1 ... 2) { q += 1; }",
         "!runtime error: cannot assign to immutable binding 'q'"},
        {"const q := 2; while (true) { q := 1; }",
         "!runtime error: cannot assign to immutable binding 'q'"},
        {"let s := \"a\"; for (i in 1 ... 2) { s += 1; }",
         "!runtime error: cannot coerce 'a' to Number"},
        {"let s := \"4\"; let u; for (i in 1 ... 2) { s += 1; u += i; } say s, u;", "63\n"},
        {"let n := 0; while (true) { n += 1; return n if n == 3; }",
         "!runtime error: return is not valid at top-level scope"},
        {"for (i in 1 ... 2) { { last; } } say 1; if (true) { for (i in 1 ... 2) { next; } last; }",
         "1\n!runtime error: loop control is not valid at top-level scope"},
        {"let r := 5; let ref := \\r; for (i in 1 ... 2) { ref := i; } say r;", "2\n"},
    });
}

// A function gives the value of its last expression, and Null when it ends in a declaration.
// Defaults are worked out at the call, so a changed k gives 7. Functions share the variables
// around them instead of copying them: an assignment made later is seen inside, and one made
// inside is seen outside.
TEST(Evaluator, FunctionsAndParameters) {
    // A leading Array parameter gathers surplus arguments: for (Array a, b, c), four arguments
    // give a = [1, 2], b = 3 and c = 4. With exactly three nothing is gathered, so 7 for a is a
    // type error. Spread values count one by one in __argc__: 1 and two more make 3. A function
    // declared without a body can be stored before the body arrives, and the stored value then
    // runs it. Endless recursion must end in a runtime error.
    expect_script_cases({
        {"function f() { 42 } say f();", "42\n"},
        {"function f() { let x := 1; } say typeof f();", "Null\n"},
        {"function f(a, b) { a } f(1);",
         "!runtime error: uncaught exception: Wrong number of arguments for function call"},
        {"function f(a, b) { a } f(1, 2, 3);",
         "!runtime error: uncaught exception: Wrong number of arguments for function call"},
        {"function f(a, b?) { b } say typeof f(1);", "Null\n"},
        {"function f(a, b := 5) { b } say f(1);", "5\n"},
        {"let k := 1; function f(a, b := k) { b } k := 7; say f(1);", "7\n"},
        {"function f(a, ...rest) { rest } say f(1, 2, 3), f(1);", "[2, 3][]\n"},
        {"function f(Array a, b, c) { a } say f(1, 2, 3, 4), f([9], 2, 3);", "[1, 2][9]\n"},
        {"function f(Array a, b, c) { a } f(7, 2, 3);",
         "!runtime error: uncaught exception: TypeException: 'a' must be Array, got Number"},
        {"function f(x, Array rest, ...PairList opts) { `${rest}${opts}` } say f(1, 2, k: 3), "
         "f(1);",
         "[2]{{k: 3}}[]{{}}\n"},
        {"function f(a) { a } f(a: 1);", "!runtime error: uncaught exception: Named arguments are "
                                         "not accepted by this function call"},
        {"function f(Number n?) { n } say typeof f(null);", "Null\n"},
        {"function f() -> Number { } f();", "!runtime error: uncaught exception: TypeException: "
                                            "'return value of 'f'' must be Number, got Null"},
        {"let g := function () -> Number { \"s\" }; g();",
         "!runtime error: uncaught exception: TypeException: 'return value' must be Number, got "
         "String"},
        {"function f(...a) { __argc__ } say f(1, ...[2, 3], k: 1);",
         "!runtime error: uncaught exception: Named arguments are not accepted by this function "
         "call"},
        {"function f(...a) { __argc__ } say f(1, ...[2, 3]);", "3\n"},
        {"function f; say typeof f; f();", "Function\n!runtime error: Function 'f' has no body"},
        {"function f; let g := f; function f() { 1 } say g();", "1\n"},
        {"function f() { 1 } function f() { 2 }",
         "!runtime error: Redeclaration of 'f' in the same scope"},
        {"function f() { next; } f();", "!runtime error: loop control escaped function body"},
        {"function f(n) { f(n) } f(1);",
         "!runtime error: call stack exhausted: recursion is too deep"},
        {"let x := 1; let f := fn () -> x; x := 2; say f();", "2\n"},
        {"let x := 1; let f := fn () -> x := 3; f(); say x;", "3\n"},
        {"say (-> ^^ * 2)(21);", "42\n"},
        {"say 5();", "!runtime error: attempted to call a non-function value"},
        {"let v := let const c := [1]; say v, c;", "[1][1]\n"},
        {"let x := 7; let y := 2; let sum := \\(x + y); y := 10; say sum();", "17\n"},
    });
}

// Runs programs at debug levels 0 and 1. Names that are declared nowhere serve as probes:
// evaluating f() or g() would end the run in an error, so a run without one shows that the skipped
// statement did not evaluate its operands either.
TEST(Evaluator, DebugLevelGatesDebugAndAssert) {
    // At level 0 both assert and debug are skipped, and error output stays empty.
    testing::ScriptRun quiet =
        testing::run_source_at_level("assert f(); debug 1, \"x\"; say \"done\";", 2, 0, false);
    EXPECT_FALSE(quiet.result.is_error());
    EXPECT_EQ(quiet.output.stderr_text, "");
    // At level 1 the statements marked 1 and -3 write their text, and the one marked 2 is passed
    // over along with its call of g().
    testing::ScriptRun loud = testing::run_source_at_level(
        "debug 1, \"one\"; debug 2, g(); debug -3, \"neg\"; debug 1; debug;", 2, 1, false);
    EXPECT_FALSE(loud.result.is_error()) << loud.result.error().display();
    // The last two line ends come from "debug 1;" and "debug;", which have no text and write an
    // empty line each.
    EXPECT_EQ(loud.output.stderr_text, "one\nneg\n\n\n");
}

} // namespace
} // namespace tevo
