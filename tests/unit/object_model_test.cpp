// The object model where the validator would refuse the program first:
// the method scope's hidden names, inherited field names, const fields,
// redeclared methods, bad bases and traits, super outside methods. Each
// program runs at optimisation levels 0 and 2, which must agree.

#include "common/symbol.h"
#include "script_harness.h"

#include <gtest/gtest.h>

namespace tevo {
namespace {

using testing::expect_script_cases;

TEST(ObjectModel, MethodScopeNames) {
    expect_script_cases({
        // __current_class__ is the receiver's class, also for inherited and
        // trait methods.
        {"trait T { method t() { __current_class__ } } class A { method a() { [__method_name__, "
         "__is_static_method__, __current_class__] } } class B extends A with T { } "
         "say (new B()).a(), typeof (new B()).t(), (new B()).t() == B;",
         "[a, false, <Class B>]Classtrue\n"},
        {"class S { static method s() { [__is_static_method__, self == S, this == S] } } say "
         "S.s();",
         "[true, true, true]\n"},
        {"class S { let f := 1; static method s() { f } } S.s();",
         "!runtime error: use of undeclared identifier 'f'"},
        // Fields of every class of the chain are names in a method.
        {"class A { let x := 1; } class B extends A { method m() { x := x + 1; x } } say (new "
         "B()).m();",
         "2\n"},
        {"class A { const k := 1; method m() { k := 2; } } (new A()).m();",
         "!runtime error: cannot assign to immutable binding 'k'"},
        // A local name shadows a field; the field itself is unchanged.
        {"class A { let x := 1; method m() { let x := 5; x } } let a := new A(); say a.m(), a.x;",
         "51\n"},
        // A nested class is found under its short name by the outer class's
        // methods.
        {"class Outer { class Inner { } method make() { new Inner() } } say typeof (new "
         "Outer()).make();",
         "Outer{\"Inner\"}\n"},
    });
}

TEST(ObjectModel, SuperCalls) {
    expect_script_cases({
        {"super();", "!runtime error: use of undeclared identifier '__current_class__'"},
        {"class A { method m() { 'a' } } class B extends A { method m() { super(k: 1) } } (new "
         "B()).m();",
         "!runtime error: named arguments are not implemented for super()"},
        // An inherited method's super looks after that method in the
        // receiver's order.
        {"class A { method m() { super() } } class B extends A { } (new B()).m();",
         "!runtime error: super() has no parent method 'm' to call"},
        {"class A { static method s() { super() } } class B extends A { } B.s();",
         "!runtime error: super() has no static parent method to call"},
        // A lambda made by one method and called by another: the name comes
        // from the lambda's scope, the running method from the caller.
        {"class A { method m() { 'A.m' } method n() { 'A.n' } } "
         "class B extends A { method m() { fn () -> super() } method n(f) { f() } } "
         "let b := new B(); say b.n(b.m());",
         "!runtime error: super() has no parent method 'm' to call"},
    });
}

TEST(ObjectModel, ClassDeclarationErrors) {
    expect_script_cases({
        {"class A { method m() { 1 } method m() { 2 } }",
         "!runtime error: Redeclaration of 'm' in the same scope"},
        {"class A { method m() { 1 } method m; }",
         "!runtime error: Redeclaration of 'm' in the same scope"},
        {"class A { method m; method m() { 2 } static method m() { 3 } } say (new A()).m(), A.m();",
         "23\n"},
        {"let x := 1; class A extends x { }", "!runtime error: 'x' is not a class"},
        {"let t := 1; class A with t { }", "!runtime error: 't' is not a trait"},
        {"class A extends Missing { }", "!runtime error: use of undeclared identifier 'Missing'"},
        // A bad base is reported before a method redeclaration.
        {"let x := 1; class A extends x { method m() { } method m() { } }",
         "!runtime error: 'x' is not a class"},
        {"class A { method m; } (new A()).m();", "!runtime error: Function 'm' has no body"},
    });
}

TEST(ObjectModel, Construction) {
    expect_script_cases({
        {"say Pair(1, 2);", "new Pair(pair:[\"1\",2])\n"},
        {"say TypeException(\"t\"), \"|\", TimeoutException(), \"|\", TypeException(message: "
         "\"m\", \"p\");",
         "TypeException: t|TimeoutException|TypeException: p\n"},
        {"Array(k: 1);", "!runtime error: Array constructor does not support named arguments here"},
        {"say Set(1, 1, 2), Bag(1, 1), Array(3);", "<< 1, 2 >><<< 1, 1 >>>[3]\n"},
        // `new` through a member: the inner operand must itself construct.
        {"class A { } new A.m();", "!runtime error: new expects a constructor call expression"},
        {"class A { method m() { 'm' } } say new (A()).m();", "m\n"},
    });
}

TEST(ObjectModel, ExceptionsAndDie) {
    expect_script_cases({
        {"throw new Exception(message: \"boom\");",
         "!runtime error: uncaught exception: Exception: boom"},
        {"class E extends Exception { } die new E(message: \"E: detail\");",
         "!runtime error: uncaught exception: E: detail"},
        {"try { throw \"x\"; } catch (Exception e) { say e.message(), \"|\", e.to_String(); }",
         "x|Exception: x\n"},
        {"try { throw \"x\"; } catch (Exception e) { e.message(k: 1); }",
         "!runtime error: message constructor does not support named arguments here"},
        // An exception whose message is itself renders without end: the
        // recursion fails cleanly.
        {"let e := new Exception(); e{message} := e; try { say e; } catch { say \"deep\"; } "
         "e{message} := null;",
         "deep\n"},
        // The parked values of a run are numbered from 1.
        {"try { throw {a: 1}; } catch { } try { throw [2]; } catch { say e; }", "[2]\n"},
    });
}

// Field names a script computes are kept by the objects that hold them:
// endless distinct names leave the process-wide interner as it was, and
// reads and compound writes still meet the same field.
// A name interned would be found after a single round; a thousand rounds
// name the first and the last.
TEST(ObjectModel, ComputedFieldNamesStayOutOfTheInterner) {
    EXPECT_EQ(testing::source_outcome_at_levels(
                  "class O { let x := 0; } let sum := 0; "
                  "for (i in 1 ... 1000) { let o := new O(); o{\"unseen_field_\" _ i} := i; "
                  "o{(\"unseen_field_\" _ i)} += 1; sum += o{\"unseen_field_\" _ i}; } say sum;"),
              "501500\n");
    EXPECT_FALSE(Symbol::find("unseen_field_1"));
    EXPECT_FALSE(Symbol::find("unseen_field_1000"));
}

} // namespace
} // namespace tevo
