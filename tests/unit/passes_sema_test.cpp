// The validator's verdicts and the "but weak" warning.

#include "passes/global_names.h"
#include "passes/pipeline.h"
#include "passes/sema.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

namespace tevo {
namespace {

// "valid", or the error's display text.
std::string validate(std::string_view source) {
    // Validation is switched on for this parse, so a fault the parser finds and one the validator
    // finds come back through the same result and are compared as the same kind of text.
    CompileOptions options;
    options.validate = true;
    auto program =
        parse_program_with_compile_options_and_source_file(source, options, std::nullopt);
    return program.is_error() ? program.error().display() : "valid";
}

// Both pointers refer to string literals, which live as long as the program, so a row needs no
// storage of its own.
struct Case {
    const char* source;
    const char* expected;
};

// EXPECT rather than ASSERT lets the remaining rows run after one fails. A failure is reported at
// the line inside this helper, so the source is streamed to show which row it was.
void expect_all(std::initializer_list<Case> cases) {
    for (const Case& c : cases)
        EXPECT_EQ(validate(c.source), c.expected) << c.source;
}

TEST(Validator, EveryMessageWithItsLine) {
    // A const binding is guarded against assignment, prefix and postfix updates, and taking a
    // reference with `\`. Loop context is not inherited by a nested function, so `next` inside `f`
    // is refused although a `while` surrounds it, and a `switch` alone does not make `last` legal.
    expect_all({
        {"let x := 1;\nlet x := 2;",
         "semantic error at 2:1: Redeclaration of 'x' in the same scope"},
        {"function f(a, a) { }", "semantic error at 1:1: Redeclaration of 'a' in the same scope"},
        {"function f;\nfunction f;",
         "semantic error at 2:1: Redeclaration of 'f' in the same scope"},
        {"class C { method m() { }\nmethod m() { } }",
         "semantic error at 2:1: Redeclaration of 'm' in the same scope"},
        {"class C { let a;\nlet a; }",
         "semantic error at 2:1: Redeclaration of 'a' in the same scope"},
        {"class C { class I;\ntrait I; }",
         "semantic error at 2:1: Redeclaration of 'I' in the same scope"},
        {"from m import a,\nb as a;",
         "semantic error at 2:1: Redeclaration of 'a' in the same scope"},
        {"let {a, b: c} := {};\nlet {x,\nc} := {};",
         "semantic error at 3:1: Redeclaration of 'c' in the same scope"},
        {"say\n y;", "semantic error at 2:1: Use of undeclared identifier 'y' (compile-time)"},
        {"const c := 1;\nc := 2;", "semantic error at 2:1: cannot modify const binding 'c'"},
        {"const c := 1;\n++c;", "semantic error at 2:1: cannot modify const binding 'c'"},
        {"const c := 1;\nc--;", "semantic error at 2:1: cannot modify const binding 'c'"},
        {"const c := 1;\nlet r := \\c;", "semantic error at 2:1: cannot modify const binding 'c'"},
        {"Any := 1;", "semantic error at 1:1: cannot modify const binding 'Any'"},
        {"let a := 1;\nlet r := \\(a + 1);",
         "semantic error at 2:1: invalid target for unary operator '\\'"},
        {"\nreturn 1;", "semantic error at 2:1: return is not valid outside function scope"},
        {"switch (1) { case 1:\nlast; }",
         "semantic error at 2:1: last is not valid outside loop scope"},
        {"while (true) { function f() {\nnext; } }",
         "semantic error at 2:1: next is not valid outside loop scope"},
        {"function f() {\nsay await { 1 }; }",
         "semantic error at 2:1: await may only be used inside async code"},
    });
}

// Four faults the parser refuses before the validator sees them; a tree
// built another way (marshal data, a pass) still meets the validator.
TEST(Validator, FaultsThatOnlyBuiltTreesCanHave) {
    auto program = parse_program_with_compile_options_and_source_file(
        "let o := {};\nlet x := 1;\nx := 1;\nx++;", CompileOptions{}, std::nullopt);
    // ASSERT ends the test here, because everything below dereferences the parsed value.
    ASSERT_FALSE(program.is_error());
    ast::Program& tree = *program.value();
    auto* assignment =
        ast::as<ast::Assignment>(ast::as<ast::ExpressionStatement>(tree.statements[2])->expression);
    auto* update = ast::as<ast::PostfixUpdate>(
        ast::as<ast::ExpressionStatement>(tree.statements[3])->expression);
    // The node is made in the tree's own arena, so it lives as long as the nodes that will point
    // to it.
    auto* member = tree.arena.make<ast::MemberAccess>();
    member->line = 3;
    // Reusing the `{}` node from `let o := {}` gives the member access an object with no
    // identifier to resolve, so an undeclared name cannot be the error found.
    member->object = ast::as<ast::VariableDeclaration>(tree.statements[0])->init;
    member->member = Symbol::intern("a");

    // The original target is kept so that this fault can be undone before the next one is planted.
    ast::Expr* target = assignment->left;
    assignment->left = member;
    auto result = sema::validate_program(tree);
    ASSERT_TRUE(result.is_error());
    EXPECT_EQ(result.error().display(), "semantic error at 3:1: invalid assignment target");

    assignment->left = target;
    update->argument = member;
    result = sema::validate_program(tree);
    ASSERT_TRUE(result.is_error());
    EXPECT_EQ(result.error().display(),
              "semantic error at 4:1: invalid target for postfix operator '++'");

    // Parsing must succeed here despite the undeclared default, since the value is used without a
    // check. This source is parsed with default options, and validation runs later on the altered
    // tree.
    auto unpack = parse_program_with_compile_options_and_source_file(
        "let {a,\nb := undeclared} := {};", CompileOptions{}, std::nullopt);
    auto* entries = ast::as<ast::VariableUnpackDeclaration>(unpack.value()->statements[0])
                        ->pattern.entries.data();
    // Renaming the second entry to `a` makes the duplicate while the entry keeps its line, 2. Its
    // default still names `undeclared`, so the expected message also shows that duplicates are
    // reported ahead of unresolved defaults.
    entries[1].name = entries[0].name;
    result = sema::validate_program(*unpack.value());
    ASSERT_TRUE(result.is_error());
    EXPECT_EQ(result.error().display(),
              "semantic error at 2:1: Duplicate unpacked binding 'a' in declaration");

    // The class exists only to supply a parsed field, `let f;`, that can be moved into the trait.
    auto trait = parse_program_with_compile_options_and_source_file(
        "trait T { method m() { } }\nclass C { let f; }", CompileOptions{}, std::nullopt);
    auto* declaration = ast::as<ast::TraitDeclaration>(trait.value()->statements[0]);
    auto* fields = ast::as<ast::ClassDeclaration>(trait.value()->statements[1]);
    // The trait's members are gathered in a vector because the body has to grow by one.
    std::vector<ast::ClassMember> members(declaration->body.begin(), declaration->body.end());
    members.push_back(fields->body[0]);
    declaration->body = trait.value()->arena.copy(std::span<const ast::ClassMember>(members));
    result = sema::validate_program(*trait.value());
    ASSERT_TRUE(result.is_error());
    EXPECT_EQ(result.error().display(),
              "semantic error at 2:1: field 'f' is not valid inside trait body");
}

TEST(Validator, DuplicateUnpackEntriesAreFoundBeforeKeysAndDefaults) {
    // The parser already refuses the duplicate with the same message.
    EXPECT_EQ(validate("let {a, b := undeclared,\na} := {};"),
              "semantic error at 2:1: Duplicate unpacked binding 'a' in declaration");
}

// A name becomes visible only after its own initializer, so `let x := x;` fails, and a `let`
// inside an initializer does not outlive it. A wildcard import turns off the undeclared check, for
// assignments as well as reads, but only within its block: after `{ from m import *; }`, `z` is an
// error again.
TEST(Validator, ScopesAndShadowing) {
    // A forward declaration may be followed by one body, but two bodies clash. A method and a
    // field may share a name, and fields are reached through `self` or `this`, not as bare names.
    // `^^` resolves on the receiving side of a pipe and in `for` forms that name no variable. It
    // cannot be assigned, and neither can a parameter.
    expect_all({
        {"", "valid"},
        {"let x := 1; { let x := 2; } let Number := 3;", "valid"},
        {"let y := 1; say y;", "valid"},
        {"from m import *; y := 2; say z;", "valid"},
        {"{ from m import *; } say z;",
         "semantic error at 1:1: Use of undeclared identifier 'z' (compile-time)"},
        {"let x := (let z := 3); say z;",
         "semantic error at 1:1: Use of undeclared identifier 'z' (compile-time)"},
        {"say x; let x := 1;",
         "semantic error at 1:1: Use of undeclared identifier 'x' (compile-time)"},
        {"let x := x;", "semantic error at 1:1: Use of undeclared identifier 'x' (compile-time)"},
        {"function f; say f; function f() { return f; }", "valid"},
        {"function f() { } function f() { }",
         "semantic error at 1:1: Redeclaration of 'f' in the same scope"},
        {"class C { method m; method m() { } let m; }", "valid"},
        {"class C { method m() { return self.x + this.y; } }", "valid"},
        {"class C { method m() { return x; } let x; }",
         "semantic error at 1:1: Use of undeclared identifier 'x' (compile-time)"},
        {"let x := 1; x := 2; let a := [1]; a[0] := 2; a[0:1] := [3];", "valid"},
        {"say ref_id(1), to_string(2), __argc__; setprop(1); make_instance(1);", "valid"},
        {"let s := \"a\"; s ~= /a/ -> m[0];", "valid"},
        {"say m;", "semantic error at 1:1: Use of undeclared identifier 'm' (compile-time)"},
        {"say 1 |> ^^ + 1; say (^^ + 1) <| 2;", "valid"},
        {"say ^^;", "semantic error at 1:1: Use of undeclared identifier '^^' (compile-time)"},
        {"say 1 |> (^^ := 2);", "semantic error at 1:1: cannot modify const binding '^^'"},
        {"function f(p) { p := 1; }", "semantic error at 1:1: cannot modify const binding 'p'"},
        {"let o := {}; say o can size, o can \"size\";", "valid"},
        {"say ^^ for [1]; for ([1]) { say ^^; }", "valid"},
    });
}

// `spawn` counts as a function for `return` and as async code for `await`, even inside a plain
// function. `await` is also accepted at the top level. `continue` works in a bare `switch`,
// whereas `last` there needs a loop around the switch.
TEST(Validator, ContextOfReturnLoopControlAndAwait) {
    expect_all({
        {"function f() { say spawn { return 1; }; }", "valid"},
        {"switch (1) { case 1: continue; }", "valid"},
        {"while (true) { switch (1) { case 1: last; } next; }", "valid"},
        {"for (x in []) { continue; } else { }", "valid"},
        {"say await { 1 };", "valid"},
        {"function f() { say spawn { say await { 1 }; }; }", "valid"},
        {"async function f() { say await { 1 }; }", "valid"},
        // An import condition is checked outside every function.
        {"async function f() { from m import x if await { 1 }; }",
         "semantic error at 1:1: await may only be used inside async code"},
    });
}

// The runtime installs these, and binds a caught value as "e" when the
// clause names none.
TEST(Validator, AcceptsWhatTheRuntimeBinds) {
    // Naming the caught value replaces the implicit `e`, so `catch (err)` leaves `e` undeclared.
    // The binding ends with the clause, and the clause body may declare the same name again
    // without a redeclaration error.
    expect_all({
        {"say DEBUG; say ExhaustedException;", "valid"},
        {"try { } catch { say e; }", "valid"},
        {"try { } catch () { say e; }", "valid"},
        {"try { } catch (TypeException) { say TypeException; }", "valid"},
        {"try { } catch { let e := 1; say e; }", "valid"},
        {"try { } catch (err) { let err := 1; }", "valid"},
        {"try { } catch (err) { say e; }",
         "semantic error at 1:1: Use of undeclared identifier 'e' (compile-time)"},
        {"let v := try { 1 } catch { e };", "valid"},
        {"try { } catch { } say e;",
         "semantic error at 1:1: Use of undeclared identifier 'e' (compile-time)"},
    });
}

// Names bound outside the global scope come from the one catalogue, marked
// as what binds them; the validator accepts them anywhere and, as they are
// no global constants, lets a program assign them.
TEST(Validator, ImplicitNamesComeFromTheCatalogue) {
    for (std::string_view name :
         {"ref_id", "setprop", "getprop", "__argc__", "ansi_esc", "to_binary", "to_string",
          "class_name", "object_slots", "make_instance"}) {
        // A null entry after the search means the catalogue lacks the name. The ASSERT below then
        // ends the whole test, leaving later names unchecked, because the entry's kind is read
        // next.
        const GlobalName* entry = nullptr;
        for (const GlobalName& global : kGlobalNames)
            if (global.name == name)
                entry = &global;
        ASSERT_NE(entry, nullptr) << name;
        // Doubled braces are literal braces to fmt, so `ref_id` yields `function f() { say ref_id;
        // }`. Reading the name inside a function body shows that it is accepted beyond the top
        // level.
        EXPECT_EQ(validate(fmt::format("function f() {{ say {}; }}", name)), "valid") << name;
        bool bound_elsewhere = !is_bound_globally(entry->kind);
        EXPECT_EQ(bound_elsewhere, entry->kind != GlobalKind::NativeFunction) << name;
        // Assignment is tried only for names that are not bound globally. A global such as `Any`
        // is a const binding, and assigning it is an error.
        if (bound_elsewhere) {
            EXPECT_EQ(validate(fmt::format("{} := 1;", name)), "valid") << name;
        }
    }
}

// The source must parse, as the value is used without a check. Warnings are appended to `out` as
// owned strings, so they remain usable after the tree is destroyed on return.
std::vector<std::string> warnings(std::string_view source) {
    auto program =
        parse_program_with_compile_options_and_source_file(source, CompileOptions{}, std::nullopt);
    std::vector<std::string> out;
    sema::collect_statement_warnings(program.value()->statements, out);
    return out;
}

TEST(SemanticWarnings, WeakScalarBindingsInWalkOrder) {
    using Texts = std::vector<std::string>;
    // Only `m` is reported: `n` is weak too but has no declared type, so nothing marks its value
    // as scalar.
    EXPECT_EQ(warnings("let n but weak;\nlet Number m := 1 but weak;"),
              Texts{"SemanticWarning at line 2: 'but weak' on Number binding 'm' has no effect "
                    "because Number values "
                    "are scalar"});
    // `Any` and `Point` are not scalar types, and `s` is scalar but not weak. The class field is
    // both and still gets no warning.
    EXPECT_EQ(warnings("let Any a but weak; let Point p but weak; let String s := \"\"; class C { "
                       "let Number f but weak; }"),
              Texts{});
    // The outer binding `s` is reported before `b` in its initializer. The parentheses around
    // `Texts` stop the macro from splitting the list at its comma.
    EXPECT_EQ(warnings("let String s := (let Boolean b := true but weak) but weak;"),
              (Texts{"SemanticWarning at line 1: 'but weak' on String binding 's' has no effect "
                     "because String values "
                     "are scalar",
                     "SemanticWarning at line 1: 'but weak' on Boolean binding 'b' has no effect "
                     "because Boolean values "
                     "are scalar"}));
    // Lambda parameter defaults are not walked; function-expression ones are.
    EXPECT_EQ(warnings("let f := fn (p := (let Null z but weak)) -> 1;"), Texts{});
    EXPECT_EQ(warnings("let f := function (p := (let Regexp r but weak)) { };").size(), 1u);
    // Each unpack entry is judged by its own type, so one declaration can yield two warnings, with
    // or without an explicit key.
    EXPECT_EQ(warnings("let {Number a but weak, b: BinaryString c but weak} := {};").size(), 2u);
    EXPECT_EQ(warnings("").size(), 0u);
}

// Every place a binding can stand is walked, in the order the source
// reads (a postfix statement before its condition): each weak scalar
// below is named in the order its warning must come.
TEST(SemanticWarnings, EveryPlaceOfABindingIsWalked) {
    // Some names must stay out of the result: `skipped` sits in a lambda parameter default, while
    // `b` and `c1` are scalar but not weak and only carry an initializer to walk.
    const char* source = R"(
        let {Number b := (let Number b1 but weak)} := {};
        function f(x := (let Number f1 but weak)) { let Number f2 but weak; }
        let g := fn (y := (let Number skipped but weak)) -> (let Number l1 but weak);
        class C {
            let Number c1 := (let Number c2 but weak);
            method m(w := (let Number m1 but weak)) { let Number m2 but weak; }
            class Inner { method n() { let Number i1 but weak; } }
        }
        trait T { method t() { let Number t1 but weak; } }
        if ((let Number if1 but weak)) { let Number if2 but weak; } else { let Number if3 but weak; }
        while ((let Number w1 but weak)) { let Number w2 but weak; }
        for (i in [(let Number for1 but weak)]) { let Number for2 but weak; } else { let Number for3 but weak; }
        switch ((let Number s1 but weak)) { case (let Number s2 but weak): let Number s3 but weak; default: let Number s4 but weak; }
        try { let Number try1 but weak; } catch (e) { let Number try2 but weak; }
        let te := try { let Number te1 but weak; } catch { let Number te2 but weak; };
        let d := do { let Number do1 but weak; };
        let call := f((let Number a1 but weak), x: (let Number a2 but weak));
        let dyn := call.((let String dm1 but weak))((let Number dm2 but weak));
        let list := [(let Number e1 but weak), {k: (let Number e2 but weak), ((let String e3 but weak)): 1}];
        say `${(let Number t2 but weak)}`;
        say (let Number p1 but weak) if (let Number p2 but weak);
    )";
    std::vector<std::string> named;
    for (const std::string& warning : warnings(source)) {
        // The 9 is the length of `binding '`, so `open` lands on the first letter of the name. For
        // `binding 'b1' has`, the next quote is two characters on and the substring is `b1`. The
        // marker has to be present, since adding 9 to a failed search would wrap round to a small,
        // wrong index.
        size_t open = warning.find("binding '") + 9;
        named.push_back(warning.substr(open, warning.find('\'', open) - open));
    }
    // Comparing whole vectors checks order and count together, so a missed place, a repeated visit
    // or an extra warning fails as surely as a wrong order. A new construct in the source needs
    // its name inserted here at the point where it is walked.
    EXPECT_EQ(named, (std::vector<std::string>{
                         "b1",  "f1",  "f2",  "l1",   "c2",   "m1",   "m2",   "i1",   "t1",
                         "if1", "if2", "if3", "w1",   "w2",   "for1", "for2", "for3", "s1",
                         "s2",  "s3",  "s4",  "try1", "try2", "te1",  "te2",  "do1",  "a1",
                         "a2",  "dm1", "dm2", "e1",   "e2",   "e3",   "t2",   "p1",   "p2"}));
}

} // namespace
} // namespace tevo
