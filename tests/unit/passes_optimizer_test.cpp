// What each optimisation pass makes of a program, shown as the source text
// of the optimised tree or as the annotations it leaves.

#include "front/ast_walk.h"
#include "front/switch_keys.h"
#include "passes/constant_scopes.h"
#include "passes/optimizer.h"
#include "passes/pipeline.h"
#include "passes/scope_resolver.h"
#include "passes/source_renderer.h"
#include "passes/switch_index.h"

#include <fmt/format.h>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <random>

namespace tevo {
namespace {

using namespace ast;

ProgramRef parse_with(std::string_view source, OptimizationOptions optimization) {
    CompileOptions options;
    options.optimization = optimization;
    auto program =
        parse_program_with_compile_options_and_source_file(source, options, std::nullopt);
    EXPECT_FALSE(program.is_error()) << source << "\n" << program.error().display();
    return program.is_error() ? nullptr : program.release_value();
}

// The optimised program as source text, statements separated by blanks.
std::string optimized(std::string_view source, uint8_t level) {
    ProgramRef program = parse_with(source, OptimizationOptions::for_level(level));
    if (!program)
        return "";
    std::string text;
    for (const Stmt* statement : program->statements) {
        if (!text.empty())
            text += ' ';
        text += codegen::render_statement(statement);
    }
    std::string flat;
    for (char c : text) {
        if (c != '\n' && c != '\t')
            flat += c;
    }
    return flat;
}

struct Case {
    const char* source;
    const char* expected;
};

void expect_at_level(uint8_t level, std::initializer_list<Case> cases) {
    for (const Case& c : cases)
        EXPECT_EQ(optimized(c.source, level), c.expected) << c.source;
}

// Every node of a program, in field order.
void each_node(const Program& program, const std::function<void(const Expr*)>& on_expression,
               const std::function<void(const Stmt*)>& on_statement = {}) {
    std::function<void(const Stmt*)> statement;
    std::function<void(const Expr*)> expression = [&](const Expr* node) {
        on_expression(node);
        for_each_child(node, [&](auto* child) {
            if constexpr (std::is_same_v<decltype(child), const Expr*>)
                expression(child);
            else
                statement(child);
        });
    };
    statement = [&](const Stmt* node) {
        if (on_statement)
            on_statement(node);
        for_each_child(node, [&](auto* child) {
            if constexpr (std::is_same_v<decltype(child), const Expr*>)
                expression(child);
            else
                statement(child);
        });
    };
    for (const Stmt* node : program.statements)
        statement(node);
}

TEST(ConstantFolding, RendersNumbersAsTheRuntimeDoes) {
    expect_at_level(
        1, {
               {"say `${1.0}`, `${1.0 + 0}`, `${-0}`;", "say \"1\", \"1\", \"0\";"},
               {"say 1 eq \"1\", 1 == \"1\", null eq \"\", 1.0 eq 1, 1.5 _ \"x\";",
                "say true, 1 == \"1\", true, true, \"1.5x\";"},
               {"say 2 ** 70, 0.1 + 0.2, 1.5E-7 * 1;",
                "say 1180591620717411303424, 0.30000000000000004, 0.00000015;"},
               // Folded numbers keep their exact values: negative zero stays
               // negative, so dividing by it still gives minus infinity.
               {"say -0, 1 / -0, 1 / 0, 0 / 0, -(1 / 0);",
                "say -0, (-1 / 0), (1 / 0), (0 / 0), (-1 / 0);"},
               {"say round 2.5, round -2.5, int -2.5, floor -2.5, ceil 2.1, abs -3, sqrt 16, √ -1;",
                "say 3, -3, -2, -3, 3, 3, 4, (0 / 0);"},
               {"say 7 mod -2, -7 mod 2, 5 mod 0;", "say 1, -1, (0 / 0);"},
               {"say length \"héllo\", uc \"straße\", lc \"ÀB\", \"B\" lt \"a\", \"B\" lti \"a\", "
                "\"ab\" gt \"a\";",
                "say 5, \"STRASSE\", \"àb\", true, false, true;"},
               {"say 1 < 2, 0 / 0 = 0 / 0, 0 / 0 ≠ 0 / 0, 1 != 1, \"a\" == \"a\", null == null, "
                "true != false;",
                "say true, false, true, false, true, true, true;"},
               {"say !0, not \"\", !null, ¬(0 / 0);", "say true, true, true, false;"},
               {"say true ? a : b, 0 ? a : b, '' ? a : b;", "say a, b, '' ? a : b;"},
           });
}

TEST(ConstantFolding, NeverDropsAnOperandTheRuntimeWouldEvaluate) {
    expect_at_level(1, {
                           {"say false and f(), true or f(), f() and false, 0 and 1;",
                            "say false, true, f() and false, false;"},
                           // "nand" and "xor" evaluate both operands, so the call stays.
                           {"say false nand f(), false nand true, true xor f(), true xor 0;",
                            "say false nand f(), true, true xor f(), true;"},
                           {"say 'a' _ \"b\", /a/ eq \"a\", 1 + \"2\";",
                            "say 'a' _ \"b\", /a/ eq \"a\", 1 + \"2\";"},
                       });
}

TEST(ConstantPropagation, SubstitutesOnlyWhatNothingCanChange) {
    expect_at_level(
        1, {
               {"let x := 2; say x * 3;", "let x := 2; say 6;"},
               {"let s := \"a\"; say `${s}b`;", "let s := \"a\"; say \"ab\";"},
               {"let x := 1; x := 2; say x;", "let x := 1; x := 2; say x;"},
               {"let n := 0; while (n < 10) { if ((n += 1) > 5) { say n; } }",
                "let n := 0; while ( n < 10 ) {if ( (n += 1) > 5 ) {say n;}}"},
               {"let i := 5; for (i in xs) { say i; } say i;",
                "let i := 5; for ( i in xs ) {say i;} say 5;"},
               {"let a := 1; a++; say a;", "let a := 1; a++; say a;"},
               {"let x := 1; try { x := 2; die \"e\"; } catch (e) { say x; }",
                "let x := 1; try {x := 2;die \"e\";}catch (e) {say x;}"},
               {"let x := 1; class C { let f := x + 1; }", "let x := 1; class C {let f := x + 1;}"},
               // An inner binding written to hides the outer constant.
               {"let x := 1; { let x := 2; x := 3; say x; } say x;",
                "let x := 1; {let x := 2;x := 3;say x;} say 1;"},
               // The condition runs before the statement it guards.
               {"let x := 1; x := 2 if x == 1; say x;", "let x := 1; x := 2 if true; say x;"},
               {"let x := 1; say (x := 2) and x;", "let x := 1; say (x := 2) and x;"},
           });
}

// The writes a walk of the program cannot follow.
TEST(ConstantPropagation, ForgetsWritesItCannotSee) {
    expect_at_level(
        1, {
               // Through a Ref, from a function, from a method, in a replacement.
               {"let x := 1; let r := \\x; say x;", "let x := 1; let r := \\x; say x;"},
               {"function f() { x := 2; } let x := 1; f(); say x;",
                "function f () {x := 2;} let x := 1; f(); say x;"},
               {"let x := 1; class C { method m() { x := 2; } } say x;",
                "let x := 1; class C {method m () {x := 2;}} say x;"},
               {"let x := 1; let f := fn () -> x++; say x;",
                "let x := 1; let f := fn () -> x++; say x;"},
               {"let x := 1; let s := \"a\"; s ~= /a/ -> (x := 2); say x;",
                "let x := 1; let s := \"a\"; s ~= /a/ -> (x := 2); say x;"},
               {"let x := 1; let t := spawn { x := 2; }; say x;",
                "let x := 1; let t := spawn {x := 2;}; say x;"},
               // A program that may evaluate text is left alone.
               {"let x := 1; let y := 2; eval(\"x := 2\"); say x, y;",
                "let x := 1; let y := 2; eval( \"x := 2\" ); say x, y;"},
               // "can" names a method, and "__system__" is never read from a binding.
               {"let size := 1; say o can size;", "let size := 1; say o can size;"},
               {"let __system__ := 1; say __system__;", "let __system__ := 1; say __system__;"},
           });
}

// A let-expression binds where it runs, and only when it runs.
TEST(ConstantPropagation, ConditionalBindingsAreUnknownAfterwards) {
    expect_at_level(
        1, {
               {"let y := 5; say c ? (let y := 3) : 0; say y;",
                "let y := 5; say c ? let y := 3 : 0; say y;"},
               {"let y := 5; assert (let y := 1); say y;", "let y := 5; assert let y := 1; say y;"},
               {"let y := 5; say c ?: (let y := 1); say y;",
                "let y := 5; say c ?: (let y := 1); say y;"},
               {"let y := 5; switch (v) { case (let y := 1): say y; } say y;",
                "let y := 5; switch ( v ) {case let y := 1:say y;} say y;"},
               {"let y := 5; say 1 |> (let y := ^^); say y;",
                "let y := 5; say 1 ▷ (let y := ^^); say 5;"},
               {"let y := (let z := 4); say z;", "let y := let z := 4; say 4;"},
           });
}

bool block_flag(std::string_view source, size_t statement = 0) {
    ProgramRef program = parse_with(source, OptimizationOptions::for_level(1));
    return as<BlockStatement>(program->statements[statement])->needs_lexical_scope;
}

TEST(ScopeFlags, BlocksThatBindNamesKeepTheirScope) {
    EXPECT_TRUE(block_flag("{ let x := 1; }"));
    EXPECT_FALSE(block_flag("{ say 1; if (c) { let y := 2; } }"));
    ProgramRef nested =
        parse_with("{ say 1; if (c) { let y := 2; } }", OptimizationOptions::for_level(1));
    EXPECT_TRUE(as<IfStatement>(as<BlockStatement>(nested->statements[0])->statements[1])
                    ->consequent->needs_lexical_scope);
    EXPECT_TRUE(block_flag("{ say (let z := 3); }"));
    EXPECT_FALSE(block_flag("{ }"));
    EXPECT_FALSE(block_flag("{ say fn () -> 1; }"));
    // A let in a lambda body counts too, although it binds in the call's
    // scope (see NameResolver): the flag only has to be true where a name
    // may bind, and an empty scope costs nothing a script sees.
    EXPECT_TRUE(block_flag("{ say fn () -> (let q := 1); }"));
    // A let-expression in a header or a postfix condition binds in the
    // block around it, which therefore needs its own scope.
    EXPECT_TRUE(block_flag("{ if (let z := 3) { } }"));
    EXPECT_TRUE(block_flag("{ if (c) { } else if (let z := 3) { } }"));
    EXPECT_TRUE(block_flag("{ while (let w := 1) { last; } }"));
    EXPECT_TRUE(block_flag("{ for (x in (let xs := [])) { } }"));
    EXPECT_TRUE(block_flag("{ switch (let v := 1) { } }"));
    EXPECT_TRUE(block_flag("{ say 1 if (let q := 1); }"));
    EXPECT_TRUE(block_flag("{ say do { let d := 1; }; }"));
    EXPECT_FALSE(block_flag("{ say do { say 1; }; }"));
}

TEST(DeadStatements, AfterTheListEnds) {
    expect_at_level(1, {
                           {"function f() { return 1; say \"x\"; }", "function f () {return 1;}"},
                           {"die \"x\"; let y := 1;", "die \"x\";"},
                           {"while (c) { if (d) { last; } say 1; next; say 2; }",
                            "while ( c ) {if ( d ) {last;}say 1;next;}"},
                       });
}

TEST(ConstantConditions, OnlyWhenAskedFor) {
    OptimizationOptions options = OptimizationOptions::for_level(0).with(0).with(2);
    auto render = [&](std::string_view source) {
        ProgramRef program = parse_with(source, options);
        std::string text = codegen::render_statements(program->statements);
        std::erase(text, '\t');
        std::replace(text.begin(), text.end(), '\n', ' ');
        return text;
    };
    EXPECT_EQ(render("if (true) { say 1; } say 2;"), "say 1; say 2; ");
    // Declarations must not escape into the enclosing scope.
    EXPECT_EQ(render("if (true) { let x := 1; } say 2;"), "{ let x := 1; } say 2; ");
    EXPECT_EQ(render("if (false) { say 1; } else { say 2; }"), "{ say 2; } ");
    EXPECT_EQ(
        render("say \"a\" if false; say \"b\" unless false; say \"c\" if c; while (false) { }"),
        "say \"b\"; say \"c\" if c; ");
    EXPECT_EQ(optimized("if (true) { say 1; }", 1), "if ( true ) {say 1;}");
}

template <typename T>
std::vector<const T*> nodes_of(const Program& program) {
    std::vector<const T*> found;
    each_node(program, [&](const Expr* node) {
        if (is<T>(node))
            found.push_back(as<T>(node));
    });
    return found;
}

TEST(Annotations, RegexKeysAndCapacityHints) {
    ProgramRef program = parse_with("say /a+b/i, /é/, /${x}/, [1 ... 10, 20], [5 ... 1], [1.9 ... "
                                    "3.2], [x ... 3], {}, {a: 1, b: 2}, "
                                    "<< 1 ... 1E18 >>, [-9.2E18 ... 9.2E18];",
                                    OptimizationOptions::for_level(1));
    auto regexes = nodes_of<RegexLiteral>(*program);
    ASSERT_EQ(regexes.size(), 3u);
    EXPECT_EQ(regexes[0]->cache_key.value_or("-"), "3:a+b:i");
    EXPECT_EQ(regexes[1]->cache_key.value_or("-"), "2:é:");
    EXPECT_FALSE(regexes[2]->cache_key);
    std::vector<uint64_t> hints;
    each_node(*program, [&](const Expr* node) {
        if (is<ArrayLiteral>(node) || is<SetLiteral>(node))
            hints.push_back(static_cast<const ArrayLiteral*>(node)->capacity_hint.value_or(999));
        if (is<DictLiteral>(node))
            hints.push_back(as<DictLiteral>(node)->capacity_hint.value_or(999));
    });
    // A hint never asks for more than 65536 slots.
    EXPECT_EQ(hints, (std::vector<uint64_t>{11, 5, 3, 1, 0, 2, 65536, 65536}));
    EXPECT_FALSE(
        nodes_of<ArrayLiteral>(*parse_with("say [1];", OptimizationOptions::for_level(0)))[0]
            ->capacity_hint);
}

TEST(CanonicalOperators, AtLevelTwo) {
    expect_at_level(
        2,
        {
            {"say a * b, x != y, not f, a <=> b, a ≷ b, s in t, \\x, a = b, a == b, a / b, x ≠ y;",
             "say a × b, x ≢ y, ¬f, a ≶ b, a ≶ b, s ∈ t, \\x, a = b, a ≡ b, a ÷ b, x ≠ y;"},
            {"x *= 2; x /= 2; x += 1; x++; s \\ t; a and? b;",
             "x ×= 2; x ÷= 2; x += 1; x++; s ∖ t; a ⋀? b;"},
        });
    // Switch comparators are stored canonically whenever a pass runs.
    expect_at_level(
        1, {{"switch (x : ==) { case != 1: say 1; }", "switch ( x : ≡ ) {case ≢ 1:say 1;}"}});
    expect_at_level(
        0, {{"switch (x : ==) { case != 1: say 1; }", "switch ( x : == ) {case != 1:say 1;}"}});
}

TEST(PipelineFlattening, KeepsTheOrderOfEvaluation) {
    expect_at_level(2, {
                           {"say 5 |> f(^^);", "say f( 5 );"},
                           {"say 5 |> g(^^) |> h(^^, ^^);", "say g( 5 ) ▷ h( ^^, ^^ );"},
                           {"say x |> out;", "say x ▷ out;"},
                           {"say x |> [^^, 1], x |> ^^ + 1, x |> -^^;", "say [ x, 1 ], x + 1, -x;"},
                           {"say f(^^) <| 3;", "say f( 3 );"},
                           {"say [1] |> ^^.size();", "say [ 1 ].size();"},
                           // Flattened, "f" would be read before "x" was evaluated.
                           {"say x |> f(^^), x |> [1, ^^], x |> [y, ^^];",
                            "say x ▷ f( ^^ ), [ 1, x ], x ▷ [ y, ^^ ];"},
                           // Flattened, the piped value might not be evaluated at all.
                           {"say 5 |> (c and ^^), 5 |> (c ? ^^ : 0), 5 |> (c ?: ^^);",
                            "say 5 ▷ c ⋀ ^^, 5 ▷ c ? ^^ : 0, 5 ▷ c ?: ^^;"},
                           {"say x |> ^^.size(), x |> (o can ^^), 5 |> fn () -> ^^, 5 |> `${^^}`;",
                            "say x ▷ ^^.size(), x ▷ o can ^^, 5 ▷ (fn () -> ^^), 5 ▷ `${ ^^ }`;"},
                       });
}

std::string index_of(std::string_view source) {
    ProgramRef program = parse_with(source, OptimizationOptions::for_level(3));
    auto* statement = as<SwitchStatement>(program->statements[0]);
    if (!statement->index)
        return "none";
    std::string text;
    for (const SwitchIndexEntry& entry : *statement->index)
        text += fmt::format("{}{}={}", text.empty() ? "" : " ", entry.key, entry.case_index);
    return text;
}

TEST(SwitchIndex, OnlyWhereAKeySelectsTheCaseTheComparisonsWould) {
    EXPECT_EQ(index_of("switch (x : ==) { case 1, 2: say 1; case \"a\": say 2; default: say 3; }"),
              "f:1=0 f:2=0 s:a=1");
    EXPECT_EQ(index_of("switch (x : ≡) { case true, null, 2.5, -0: }"),
              "b:true=0 n:=0 f:2.5=0 f:0=0 f:-0=0");
    EXPECT_EQ(index_of("switch (x : eqi) { case \"Ab\": }"), "qi:ab=0");
    EXPECT_EQ(index_of("switch (x) { case eq \"A\": case eq \"b\": }"), "q:A=0 q:b=1");
    EXPECT_EQ(index_of("switch (x : ==) { case 1.0: case 1: }"), "none");
    EXPECT_EQ(index_of("switch (x : ==) { case 0 / 0: }"), "none");
    EXPECT_EQ(index_of("switch (x : eqi) { case 1: }"), "none");
    EXPECT_EQ(index_of("switch (x : ==) { case y: }"), "none");
    EXPECT_EQ(index_of("switch (x) { default: say 1; }"), "none");
    // "=" coerces (a String "1" equals the Number 1), and operators may not
    // mix: keys would pick another case than the comparisons.
    EXPECT_EQ(index_of("switch (x) { case 1: case \"1\": }"), "none");
    EXPECT_EQ(index_of("switch (x : =) { case 3: }"), "none");
    EXPECT_EQ(index_of("switch (x) { case eqi \"A\": case eq \"a\": }"), "none");
    // A constant substituted into a case value is keyed on the second walk.
    EXPECT_EQ(index_of("switch (x : ==) { case 1 + 1: }"), "f:2=0");
}

TEST(SwitchIndex, KeyTexts) {
    EXPECT_EQ(switch_keys::number_key(1), "f:1");
    EXPECT_EQ(switch_keys::number_key(-0.0), "f:-0");
    EXPECT_EQ(switch_keys::number_key(1e23), "f:99999999999999991611392");
    EXPECT_EQ(switch_keys::number_key(-1.0 / 0.0), "f:-inf");
    EXPECT_EQ(switch_keys::integer_key(1e30), "i:9223372036854775807");
    EXPECT_EQ(switch_keys::folded_text_key("ÀB"), "qi:àb");
}

TEST(RangeLowering, CountsOverLiteralIntegralRanges) {
    ProgramRef lowered =
        parse_with("for (i in [1 ... 3]) { say i; }", OptimizationOptions::for_level(0).with(11));
    std::string text = codegen::render_statements(lowered->statements);
    std::erase(text, '\t');
    std::erase(text, '\n');
    EXPECT_EQ(
        text,
        "{let __tevo_range_1_i_current := 1;let __tevo_range_1_i_end := 3;"
        "let __tevo_range_1_i_step := __tevo_range_1_i_current ≤ __tevo_range_1_i_end ? 1 : -1;"
        "while ( __tevo_range_1_i_step > 0 ⋀ __tevo_range_1_i_current ≤ __tevo_range_1_i_end ⋁ "
        "__tevo_range_1_i_step < 0 ⋀ __tevo_range_1_i_current ≥ __tevo_range_1_i_end ) {"
        "let i := __tevo_range_1_i_current;__tevo_range_1_i_current += __tevo_range_1_i_step;say "
        "i;}}");
    // At level 3 the lowered loop is optimised again: its fixed step folds.
    EXPECT_EQ(
        optimized("for (i in [1 ... 3]) { say i; }", 3),
        "{let __tevo_range_1_i_current := 1;let __tevo_range_1_i_end := 3;let "
        "__tevo_range_1_i_step := 1;"
        "while ( true ⋀ __tevo_range_1_i_current ≤ 3 ⋁ false ) {let i := __tevo_range_1_i_current;"
        "__tevo_range_1_i_current += 1;say i;}}");
    EXPECT_EQ(optimized("for (const i in [3 ... 1]) { } else { say 0; }", 3)
                      .find("if ( ¬__tevo_range_1_i_seen ) {say 0;}") != std::string::npos,
              true);
    // The range operator truncates its ends and builds the whole list first:
    // only integral literal ends count the same way.
    for (const char* source :
         {"for (i in [1 ... n]) { }", "for (i in [1.5 ... 3]) { }", "for (i in [1, 2]) { }",
          "for (i in [1 ... 3, 5]) { }", "for (i in [1 ... 1E9]) { }",
          "for (i in [1 ... 3]) { say __tevo_range_1_i_seen; }", "for ([1 ... 3]) { }"})
        EXPECT_TRUE(optimized(source, 3).starts_with("for")) << source;
}

// "name:depth" for every identifier, in source order.
std::string depths(std::string_view source) {
    ProgramRef program = parse_with(source, OptimizationOptions::for_level(2));
    std::string text;
    each_node(*program, [&](const Expr* node) {
        if (!is<Identifier>(node))
            return;
        auto* identifier = as<Identifier>(node);
        text += fmt::format("{}{}:{}", text.empty() ? "" : " ", identifier->name.view(),
                            identifier->binding_depth ? std::to_string(*identifier->binding_depth)
                                                      : "-");
    });
    return text;
}

TEST(BindingDepths, CountTheScopesTheEvaluatorMakes) {
    EXPECT_EQ(depths("let a := 1; function f(p) { say a, p; }"), "a:1 p:0");
    EXPECT_EQ(depths("say __file__, nowhere;"), "__file__:0 nowhere:-");
    EXPECT_EQ(depths("let xs := []; for (i in xs) { say i, xs; }"), "xs:0 i:0 xs:1");
    // A block runs in a scope of its own only when it declares something.
    EXPECT_EQ(depths("let a := [1]; { say a; } { let b := [2]; say a, b; }"), "a:0 a:1 b:0");
    // Catch clauses bind the caught value ("e" when unnamed) in a scope
    // around the clause's block.
    EXPECT_EQ(depths("try { } catch { say e; } try { } catch (x) { let q := [1]; say x, q; }"),
              "e:0 x:1 q:0");
    // Each case value is compared in a scope of its own, each body runs in
    // one, and the pipe's other operand sees the topic in one.
    EXPECT_EQ(depths("let v := [1]; switch (v) { case v: say v; }"), "v:0 v:1 v:1");
    EXPECT_EQ(depths("let y := [1]; say y |> out(^^, y);"), "y:0 out:- ^^:0 y:1");
    EXPECT_EQ(depths("let s := \"\"; s ~= /a/ -> m[0] _ s;"), "s:0 m:0 s:1");
    // Parameter defaults run beside the call, not inside it.
    EXPECT_EQ(depths("let d := 1; function f(p := d) { return __argc__; }"), "d:1 __argc__:0");
}

TEST(BindingDepths, NeverSkipAScopeThatMayHoldTheName) {
    // The block declares x after the closure is made, so a call of the
    // closure afterwards finds that x.
    EXPECT_EQ(depths("let x := 1; { let f := fn () -> x; let x := 2; say f(); }"), "x:1 f:0");
    // A method's scope holds the receiver's fields: names that are not the
    // method's own stop there, where the evaluator falls back to the search.
    EXPECT_EQ(depths("let g := 1; class C { method m(p) { let l := 1; say p, l, self, g; } }"),
              "p:0 l:0 self:1 g:1");
    // A wildcard import may bind any name.
    EXPECT_EQ(depths("let s := 1; { from m import *; say s, t; }"), "s:0 t:0");
    EXPECT_EQ(depths("let x := [1]; say fn () -> x; { say x; }"), "x:1 x:0");
}

// "name:where" for every identifier the resolver meets, in walk order,
// `where` as `shown` writes the resolution ("-" for one or its parts that
// are none).
std::string each_resolution(std::string_view source,
                            std::string (*shown)(const std::optional<passes::Resolution>&)) {
    struct Listener : passes::ScopeListener {
        std::string (*shown)(const std::optional<passes::Resolution>&);
        std::string text;
        void identifier(Identifier& identifier, std::optional<passes::Resolution> where) override {
            text += fmt::format("{}{}:{}", text.empty() ? "" : " ", identifier.name.view(),
                                shown(where));
        }
    } listener;
    listener.shown = shown;
    ProgramRef program = parse_with(source, OptimizationOptions::for_level(1));
    passes::resolve_names(*program, listener);
    return listener.text;
}

std::string shown_or_dash(std::optional<uint32_t> number) {
    return number ? std::to_string(*number) : "-";
}

// "hops/slot": "-" for what no scope binds or a scope may bind without a
// slot.
std::string resolutions(std::string_view source) {
    return each_resolution(source, [](const std::optional<passes::Resolution>& where) {
        return fmt::format("{}/{}", where ? std::to_string(where->hops) : "-",
                           shown_or_dash(where ? where->slot : std::nullopt));
    });
}

TEST(NameResolver, SlotsFollowTheOrderNamesAreBound) {
    // A call scope binds the parameters, then "__argc__", then what the
    // body declares, each name once.
    EXPECT_EQ(resolutions("function f(a, b) { let c := a; say b, c, __argc__; }"),
              "a:0/0 b:0/1 c:0/3 __argc__:0/2");
    // A let-expression binds in the scope it runs in, before the
    // declaration whose value it is part of.
    EXPECT_EQ(resolutions("function f(p) { let r := (let q := p) + 1; say r; }"), "p:0/0 r:0/3");
    EXPECT_EQ(resolutions("for (i in [1]) { let j := i; say j; }"), "i:0/0 j:0/1");
    // A let in a lambda body binds in the scope of each call, as the
    // tree walker runs the body there, never in the block around.
    EXPECT_EQ(resolutions("{ say fn (x) -> (let q := x) _ q; }"), "x:0/0 q:0/2");
    // The method scope holds the receiver; a wildcard import may bind any
    // name, so what it would hide resolves there without a slot.
    EXPECT_EQ(resolutions("class C { method m(p) { say self, p, f; } }"), "self:1/0 p:0/0 f:1/-");
    EXPECT_EQ(resolutions("function f(s) { { from m import *; say s, t; } }"), "s:0/- t:0/-");
}

// "hops>bound": where the name may be bound, and where it is bound by
// then.
std::string bound_so_far(std::string_view source) {
    return each_resolution(source, [](const std::optional<passes::Resolution>& where) {
        return fmt::format("{}>{}", where ? std::to_string(where->hops) : "-",
                           shown_or_dash(where ? where->bound_hops : std::nullopt));
    });
}

TEST(NameResolver, ToldWhatIsBoundSoFar) {
    // The block's own x is still to come at the first read, where the
    // parameter answers; an import that may bind any name binds none yet.
    EXPECT_EQ(bound_so_far("function f(x) { { say x; let x := 1; say x; } }"), "x:0>1 x:0>0");
    EXPECT_EQ(bound_so_far("say y; let y := f(); say y;"), "y:0>- f:->- y:0>0");
    EXPECT_EQ(bound_so_far("function f(s) { { from m import *; say s, t; } }"), "s:0>1 t:0>-");
    // A let-expression binds as its value is made, a declared function at
    // its statement, before its body can run.
    EXPECT_EQ(bound_so_far("function f() { say (let q := 1), q; function g() { return g; } }"),
              "q:0>0 g:1>1");
    // A parameter default runs where no parameter is bound.
    EXPECT_EQ(bound_so_far("function f(a, b := a) { say b; }"), "a:->- b:0>0");
}

// Each piece of code the resolver leaves, innermost first, with what it
// reads from outside: "name@hops" ("-" when nothing binds it yet), "*"
// after a name only parameter defaults read from their own list.
std::string captures(std::string_view source) {
    struct Listener : passes::ScopeListener {
        std::string text;
        void identifier(Identifier&, std::optional<passes::Resolution>) override {}
        void code_left(passes::CodeKind kind, const void*,
                       std::span<const passes::Capture> captures) override {
            text += fmt::format("{}{}[", text.empty() ? "" : " ", static_cast<int>(kind));
            for (const passes::Capture& capture : captures)
                text += fmt::format("{}{}@{}{}", &capture == captures.data() ? "" : " ",
                                    capture.name.view(), shown_or_dash(capture.hops),
                                    capture.only_by_sibling_defaults ? "*" : "");
            text += "]";
        }
    } listener;
    ProgramRef program = parse_with(source, OptimizationOptions::for_level(1));
    passes::resolve_names(*program, listener);
    return listener.text;
}

TEST(NameResolver, CodeCapturesTheOuterNamesItReads) {
    // Kinds: 0 function declaration, 2 lambda, 3 method, 4 class.
    EXPECT_EQ(captures("let k := 1; function f(a) { let g := fn (b) -> a + b + c + k; }"),
              "2[a@0 c@- k@1] 0[c@- k@0]");
    // A name the function binds only after the lambda is made is read
    // from outside, as the lambda stands.
    EXPECT_EQ(captures("function f() { let g := fn () -> x; let x := 1; }"), "2[x@-] 0[x@-]");
    // The method scope is the method's own receiver, outside its code; what
    // the method reads passes the receiver's fields first, so the class
    // does not take it for its own. A class's heritage is read where the
    // class is declared.
    EXPECT_EQ(captures("class C { method m() { say self, T; return new D with T(); } }"),
              "3[self@0 T@- D@-] 4[]");
    EXPECT_EQ(captures("function f() { class C extends B with T { method m() { k } } }"),
              "3[k@-] 4[] 0[B@- T@-]");
    // A declared function runs once called: what it reads counts for it
    // alone, the function around it judging whether it binds the name.
    EXPECT_EQ(captures("function f() { function g() { return h() + k; } function h() { } }"),
              "0[h@- k@-] 0[] 0[]");
    // A default reading a parameter of its own list reads it from outside.
    EXPECT_EQ(captures("function f() { return fn (x, y := x + z) -> x; }"),
              "2[x@-* z@-] 0[x@-* z@-]");
    EXPECT_EQ(captures("function f() { say x; return fn (x, y := x) -> y; }"), "2[x@-*] 0[x@-]");
}

TEST(Optimizer, EmptyPassSetsLeaveTheTreeAsParsed) {
    for (uint8_t level : {0, 4, 200}) {
        ProgramRef program = parse_with("switch (x : ==) { case 1 + 1: say 2 * 3 |> f(^^); }",
                                        OptimizationOptions::for_level(level));
        EXPECT_EQ(codegen::render_statements(program->statements),
                  "switch ( x : == ) {\n\tcase 1 + 1:\n\t\tsay 2 * 3 ▷ f( ^^ );\n}\n");
    }
}

TEST(Inference, TypesAndTypeCheckMarkers) {
    CompileOptions options;
    options.infer = true;
    auto program = parse_program_with_compile_options_and_source_file(
        "let Number a := 1; let Number b := \"a\"; let Number c := o.x; let d := [1]; say d;\n"
        "function f() -> String { return 1; } say g(); function g() -> String { }\n"
        "class C { method m() -> Number { } } say (new C()).m(), 1 ∤ 2, 1 ∣ 2, c ? 1 : \"a\", c ? "
        "1 : 2;\n"
        "let Number n := 1; n = \"s\"; n := \"s\"; try { } catch { } try { } catch (x) { say x; }\n"
        "for (n in []) { say n; } let {Number u, v} := {};",
        options, std::nullopt);
    ASSERT_FALSE(program.is_error());
    std::string checks;
    std::string types;
    auto three = [](std::optional<bool> value) { return !value ? "-" : *value ? "T" : "F"; };
    each_node(
        *program.value(),
        [&](const Expr* node) {
            if (is<Assignment>(node))
                checks +=
                    fmt::format("={} ", three(as<Assignment>(node)->runtime_typecheck_required));
            if (is<Identifier>(node) || is<Call>(node) || is<Ternary>(node) || is<Binary>(node))
                types += fmt::format("{} ", node->inferred_type ? node->inferred_type.view() : "-");
        },
        [&](const Stmt* node) {
            if (is<VariableDeclaration>(node))
                checks +=
                    fmt::format("{}{} ", as<VariableDeclaration>(node)->name.view(),
                                three(as<VariableDeclaration>(node)->runtime_typecheck_required));
            if (is<ReturnStatement>(node))
                checks += fmt::format("return{} ",
                                      three(as<ReturnStatement>(node)->runtime_typecheck_required));
            if (is<VariableUnpackDeclaration>(node))
                for (const DeclarationBindingEntry& entry :
                     as<VariableUnpackDeclaration>(node)->pattern.entries)
                    checks += fmt::format("{}{} ", entry.name.view(),
                                          three(entry.runtime_typecheck_required));
        });
    EXPECT_EQ(checks, "aF bT c- d- returnT nF =T uT v- ");
    // o; d; g() and g, declared later; m(), C() and C; ∤; ∣; the mixed
    // ternary and c; the ternary and c; "=" and n; n; x; the loop's n.
    EXPECT_EQ(
        types,
        "- Array String - Number - C Number Boolean - Number Number Number Boolean Number Number "
        "Exception Number ");
}

std::string repeated(std::string_view piece, size_t count) {
    std::string out;
    for (size_t i = 0; i < count; ++i)
        out += piece;
    return out;
}

// Trees as tall as the parser allows go through every pass and the
// renderer, and what the renderer writes still parses.
TEST(DeepTrees, PassEveryWalk) {
    const size_t depth = 900;
    std::string pipes = "let x := [1]; function f(a) { return a; } say x";
    for (size_t i = 0; i < depth / 2; ++i)
        pipes += " |> f(^^)";
    const std::string programs[] = {
        "let x := [1]; say " + repeated("- ", depth) + "x;",
        "say " + repeated("[", depth) + repeated("]", depth) + ";",
        repeated("{ let v := [1]; ", depth / 2) + repeated("}", depth / 2),
        "let c := [1]; if (c) { }" + repeated(" else if (c) { }", depth - 10),
        pipes + ";",
        "let c := [1];" + repeated("for (i in [1 ... 3]) { if (c) { ", depth / 6) +
            repeated("} }", depth / 6),
        "say 5" + repeated(" |> ^^ + 1", depth - 10) + ";",
    };
    for (const std::string& source : programs) {
        CompileOptions options;
        options.optimization = OptimizationOptions::for_level(3);
        options.validate = true;
        options.infer = true;
        auto program =
            parse_program_with_compile_options_and_source_file(source, options, std::nullopt);
        ASSERT_FALSE(program.is_error()) << program.error().display() << "\n"
                                         << source.substr(0, 80);
        std::string rendered = codegen::render_statements(program.value()->statements);
        auto reread = parse_program_with_compile_options_and_source_file(rendered, CompileOptions{},
                                                                         std::nullopt);
        EXPECT_FALSE(reread.is_error()) << reread.error().display() << "\n" << source.substr(0, 80);
    }
}

// Branches undo their changes through a journal: after any mix of scopes
// and bindings, a rollback must give back exactly the stack as it was.
TEST(ConstantScopes, RollbackRestoresTheStackExactly) {
    Arena arena;
    std::vector<const Expr*> literals;
    for (int i = 0; i < 4; ++i)
        literals.push_back(arena.make<NullLiteral>());
    literals.push_back(nullptr);
    std::vector<Symbol> names = {Symbol::intern("a"), Symbol::intern("b"), Symbol::intern("c")};
    auto snapshot = [&](const optimizer::ConstantScopes& scopes) {
        std::map<std::string, const Expr*> seen;
        for (Symbol name : names)
            seen[name.str()] = scopes.lookup(name);
        return seen;
    };
    std::mt19937 random(7);
    for (int round = 0; round < 200; ++round) {
        optimizer::ConstantScopes scopes;
        int depth = 0;
        auto step = [&](bool allow_pop_below) {
            switch (random() % 4) {
            case 0: scopes.push(), ++depth; break;
            case 1:
                if (depth > 0 && allow_pop_below)
                    scopes.pop(), --depth;
                break;
            case 2: scopes.set(names[random() % 3], literals[random() % 5]); break;
            case 3:
                if (random() % 8 == 0)
                    scopes.make_opaque();
                break;
            }
        };
        for (int i = 0; i < 10; ++i)
            step(true);
        auto before = snapshot(scopes);
        int base = depth;
        size_t mark = scopes.checkpoint();
        for (int i = 0; i < 30; ++i)
            step(depth > base);
        while (depth > base)
            scopes.pop(), --depth;
        scopes.rollback(mark);
        ASSERT_EQ(snapshot(scopes), before) << "round " << round;
    }
}

TEST(ConstantScopes, WritesOutliveTheBranchAndHideOuterConstants) {
    Arena arena;
    const Expr* one = arena.make<NullLiteral>();
    Symbol x = Symbol::intern("x");
    optimizer::ConstantScopes scopes;
    scopes.set(x, one);
    size_t mark = scopes.checkpoint();
    scopes.kill(x);
    scopes.rollback(mark);
    EXPECT_EQ(scopes.lookup(x), nullptr);

    scopes.set(x, one);
    scopes.push();
    scopes.set(x, nullptr); // an inner binding of unknown value hides the outer one
    EXPECT_EQ(scopes.lookup(x), nullptr);
    scopes.pop();
    EXPECT_EQ(scopes.lookup(x), one);
    scopes.push();
    scopes.make_opaque();
    EXPECT_EQ(scopes.lookup(x), nullptr);
    scopes.pop();
    EXPECT_EQ(scopes.lookup(x), one);
}

} // namespace
} // namespace tevo
