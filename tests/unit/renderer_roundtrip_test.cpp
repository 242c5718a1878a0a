// The source renderer: its text forms, and that what it writes reads back
// as the same tree.

#include "front/ast_debug.h"
#include "front/ast_walk.h"
#include "front/entry.h"
#include "passes/pipeline.h"
#include "passes/source_renderer.h"
#include "script_harness.h"

#include <algorithm>
#include <functional>
#include <gtest/gtest.h>

namespace tevo {
namespace {

using namespace ast;

// Level 0 is the default so that the trees compared are those the source spells, not what the
// passes make of them.
Result<ProgramRef> parse(std::string_view source, uint8_t level = 0) {
    CompileOptions options;
    options.optimization = OptimizationOptions::for_level(level);
    return parse_program_with_compile_options_and_source_file(source, options, std::nullopt);
}

// The debug form of each statement without what the renderer may change:
// source lines, and the spellings it writes canonically. The pattern text
// of an interpolating regular expression is compared through its parts.
std::vector<std::string> comparable(Program& program) {
    // The two functions call each other, since expressions hold statements (do blocks, function
    // bodies) and statements hold expressions. The first is therefore declared empty and assigned
    // below, before anything is called. Both capture by reference, so they must not outlive this
    // call.
    std::function<void(Stmt*)> statement;
    std::function<void(Expr*)> expression = [&](Expr* node) {
        // The source may say "|>" where the renderer writes "▷", and the reread tree then carries
        // the new spelling. Both trees are brought to the triangle forms, so that a mere change of
        // spelling is no difference. This writes to the tree itself, not to a copy.
        if (is<Binary>(node)) {
            auto* binary = as<Binary>(node);
            if (binary->op_text == "|>")
                binary->op_text = Symbol::intern("▷");
            if (binary->op_text == "<|")
                binary->op_text = Symbol::intern("◁");
        }
        // A literal without parts keeps its pattern, which is then compared as text. Clearing it
        // there too would hide a wrongly escaped pattern.
        if (is<RegexLiteral>(node) && !as<RegexLiteral>(node)->parts.empty())
            as<RegexLiteral>(node)->pattern = {};
        // The walk hands out const pointers, Expr or Stmt, and the branch on the pointer type
        // sends each child to its own function. The casts are sound because the caller passed a
        // Program it may change.
        for_each_child(node, [&](auto* child) {
            if constexpr (std::is_same_v<decltype(child), const Expr*>)
                expression(const_cast<Expr*>(child));
            else
                statement(const_cast<Stmt*>(child));
        });
    };
    statement = [&](Stmt* node) {
        for_each_child(node, [&](auto* child) {
            if constexpr (std::is_same_v<decltype(child), const Expr*>)
                expression(const_cast<Expr*>(child));
            else
                statement(const_cast<Stmt*>(child));
        });
    };
    std::vector<std::string> texts;
    for (Stmt* node : program.statements) {
        // The tree must be normalised before its debug text is taken in this same round.
        statement(node);
        // Copied once, with every line number as "_": replacing each in
        // place would move the rest of a long statement's text each time.
        const std::string text = debug_text(node);
        std::string kept;
        kept.reserve(text.size());
        size_t from = 0;
        for (size_t at = text.find("line: "); at != std::string::npos;
             at = text.find("line: ", at + 1)) {
            // Skips the six characters of "line: ". In "line: 12)" at is 0 and digits is 6: "line:
            // " and "_" are kept, from moves to 8, and the final append adds ")", giving "line:
            // _)".
            size_t digits = at + 6;
            kept.append(text, from, digits - from).push_back('_');
            // When the digits end the text the search finds nothing and returns npos; the minimum
            // turns that into the text's size, so the last append adds nothing instead of
            // throwing.
            from = std::min(text.find_first_not_of("0123456789", digits), text.size());
        }
        kept.append(text, from);
        texts.push_back(std::move(kept));
    }
    return texts;
}

// Parses, renders, parses the text again and compares the trees statement
// by statement; then renders again, which must give the same text.
void expect_round_trip(std::string_view source, std::string_view name) {
    // The ASSERT checks return from this function alone, so a caller that loops over files goes on
    // to the next one.
    auto original = parse(source);
    ASSERT_FALSE(original.is_error()) << name << ": " << original.error().display();
    // Rendering must come before comparable(), which changes the operators and patterns in the
    // tree.
    std::string rendered = codegen::render_statements(original.value()->statements);
    auto reread = parse(rendered);
    ASSERT_FALSE(reread.is_error()) << name << ": " << reread.error().display() << "\n" << rendered;
    std::vector<std::string> before = comparable(*original.value());
    std::vector<std::string> after = comparable(*reread.value());
    // The loop below indexes both lists by the same number, so a lost or extra statement has to
    // end the check here.
    ASSERT_EQ(before.size(), after.size()) << name << "\n" << rendered;
    for (size_t i = 0; i < before.size(); ++i) {
        EXPECT_EQ(after[i], before[i])
            << name << ", statement " << i << ":\n"
            << codegen::render_statement(original.value()->statements[i]);
        // By now both trees are normalised, so this compares the texts of two trees that went
        // through the same changes. It catches a difference the debug form does not show.
        EXPECT_EQ(codegen::render_statement(reread.value()->statements[i]),
                  codegen::render_statement(original.value()->statements[i]))
            << name << ", statement " << i;
    }
}

// Every construct of the language, with the spots where writing a tree
// back needs care.
constexpr std::string_view kCorpus = R"TEVO(
let Number x := 1 but weak;
const c := -x;
let {a, b: Number bb, Number d, "s t": e := 5 but weak, (x + 1): f, if: g} := {a: 1};
let t1 := ```line one
line `two` with \ and ${x} and $ and $ {
```;
let t2 := `tab	cr${"\r"}esc \` ${ `nested ${x}` } $${x}`;
let r1 := /a\/b[/]\d+\\/i;
let r2 := /x${ x + 1 }y\//g;
let r3 := /\}{2}/;
let s := "quote \" back \\ nl \n tab \t $ {";
let bs := '\x00\xFF\t\n\'$/`"';
say - -x, + +x, -(-x), !!x, ¬¬x, not not x, -x ** 2, (-x) ** 2, - +x, \x, ++x, --x, x++, x--;
say a ? b : c, (a ? b : c) ? d : e, a ? (b ? c : d) : e, a ? b : (c ? d : e), (a ?: b) ?: c, a ?: (b ?: c);
say (a ? b : c).d, (a + b) * c, a + b * c, a - (b - c), (a - b) - c, a ** b ** c, (a ** b) ** c;
say x |> f(^^) |> g, (f(^^) <| x) |> g, f <| (x |> g), f <| g <| x, (x |> f) <| y;
say a onlyif b onlyif c, (a onlyif b) onlyif c, a and? b or? c, a xor b nand c, a butnot? b;
say a == b != c, a = b ≠ c, a <=> b, a eq b, a eqi b, a ~ /re/, a in b, a ∉ b, a @ "p", a @@ "q", a @? "r";
say a << b >> c, a | b ^ c & d, a ... b, a union b intersection c \ d, a _ b, a mod b;
say [ ], [1, [2]], << >>, << 1, a » 1 >>, <<< 1 >>>, { }, {k: 1, "s k": 2, (k): 3, if: 4}, {{a: 1, a: 2}};
say f(), f(1, ...xs, name: 2, "quoted": 3), o.m(1).n, o.(name)(1), o[1], o[1:2], o[:], o[1:], o[:2];
say o{key}, o{"key"}, o{(key)}, o{(k + 1)}, o{("s")}, o.if, (o.length) / 2, (true) / 2, x / 2;
say fn x -> x + 1, fn (x, ...rest) -> x, fn (Number x?, y := 2) -> x, async fn () -> 1, -> ^^ + 1;
say (fn x -> x)(1), (-> ^^)(2), [fn x -> x, 1], (fn x -> x) + 1, -(fn x -> x);
say function (a, b := 1) -> Number { return a + b; }, async function () { }, function () { }();
say (let q := 1), (let z), (const Number w := 2 but weak), do { 1; }, (do { 2; }).x, try { 3; } catch { 4; };
say await { 1; }, spawn { 2; }, super(1), new Point(1, 2), new Point with T1, T2(), (new Point()).x;
say new a.b{c}(), new (f())(), new Point().x, x := 1, x ?:= 2, x += (y := 3), `${x}`, `a${ {b: 1} }c`;
x := y := 1 but weak;
x := (y := 1) but weak;
x := (y := 1 but weak);
x := (fn () -> y := 1) but weak;
o[1] := 2; o{k} := 3; o[1:2] := [4]; (a @ "p") := 5; ++o[1]; (a @ "p")++;
({k: 1}).k;
/re/ ~ x;
(let h := 1);
(try { 1; } catch { 2; });
(function () { })();
if ( x ) { } else if ( y ) { say 1; } else { say 2; }
while (x) { next; last; continue; }
for (i in xs) { } else { say "empty"; }
for (const i in xs) { }
for (let i in a in b) { }
for (xs) { say ^^; }
for ((a in b)) { }
for ((let q := xs)) { }
say ^^ for xs;
return x if x;
return unless x;
die "x" if y;
throw x unless y;
next if x;
say;
print 1, 2;
warn;
assert x, "m";
debug 1, "m";
switch (x) { case 1, 2: say 1; case > 3, ~ /a/, (~x): say 2; next; default: say 3; }
switch (x ? 1 : 2 : ==) { }
try { die 1; } catch { } catch () { } catch (e) { } catch (TypeException e) { say e; }
function f;
function f(a, b) -> Number { return a; }
async function g;
async function h(...args) { await { 1; }; }
class A;
class B extends A with T1, T2;
class C extends A {
    let x;
    const Number y with get, set := 1 but weak;
    method m;
    method m() -> Number { return self.x; }
    static async method s(a) { }
    class Inner { method i() { } }
    trait Nested { method n() { } }
}
trait T;
trait U { async method u; method v() { } class K; trait L; }
from std/string import trim, pad as fill if ready;
from lib try import *;
from a/b/c import d unless no;
{ let block := 1; { } }
)TEVO";

TEST(Renderer, CorpusReadsBackAsTheSameTree) {
    expect_round_trip(kCorpus, "corpus");
}

TEST(Renderer, EveryScriptOfTheTestSuiteReadsBackAsTheSameTree) {
    // Scripts and modules under the script directory come first; the shared modules are added to
    // the same list below.
    std::vector<std::filesystem::path> sources =
        testing::files_under(testing::script_dir(), {".tvx", ".tvm"});
    // Without this check a wrong directory would leave the loop with little or nothing to do and
    // the test would still pass.
    EXPECT_FALSE(sources.empty()) << "no script under " << testing::script_dir();
    // The helpers the scripts import are part of what they run.
    for (const std::filesystem::path& module :
         testing::files_under(testing::shared_module_root(), {".tvm"}))
        sources.push_back(module);
    for (const std::filesystem::path& source : sources) {
        std::string text = testing::read_file(source);
        expect_round_trip(text, source.string());
        // Marshal renders trees as script runs optimise them.
        auto optimised = parse(text, testing::kOptimisedLevel);
        ASSERT_FALSE(optimised.is_error()) << source;
        // Only readability is checked at this level. An optimised tree may hold a folded value
        // that is written as an expression, such as (1 / 0), and that reads back at level 0 as a
        // division and not as a literal.
        auto reread = parse(codegen::render_statements(optimised.value()->statements));
        EXPECT_FALSE(reread.is_error()) << source << ": " << reread.error().display();
    }
}

// Optimised trees hold literals no digits spell; marshal writes them too.
TEST(Renderer, OptimisedTreesReadBack) {
    // Runs the corpus at level 3, so constructs the passes have rewritten are rendered too, beyond
    // the plain trees of the first test.
    auto optimised = parse(kCorpus, 3);
    ASSERT_FALSE(optimised.is_error());
    std::string rendered = codegen::render_statements(optimised.value()->statements);
    auto reread = parse(rendered);
    EXPECT_FALSE(reread.is_error()) << (reread.is_error() ? reread.error().display() : "") << "\n"
                                    << rendered;
    // Folding gives values with no literal of their own. 1E300 * 1E10 overflows to infinity and is
    // written as (1 / 0), its parentheses making it one operand wherever it stands; not-a-number
    // becomes (0 / 0). Zero keeps its sign, and 2 ** 0.5 is written with enough digits to read
    // back as the same double.
    auto numbers =
        parse("say 1 / 0, -1 / 0, 0 / 0, -0, -5, 1E300 * 1E10, 2 ** 0.5, (-3).abs();", 2);
    EXPECT_EQ(codegen::render_statements(numbers.value()->statements),
              "say (1 / 0), (-1 / 0), (0 / 0), -0, -5, (1 / 0), 1.4142135623730951, (-3).abs();\n");
}

std::string render_expression(std::string_view source) {
    auto parsed = parse_expression_with_source_file(source, std::nullopt);
    EXPECT_FALSE(parsed.is_error()) << source;
    // A source that does not parse gives an empty text, which then fails the comparison in the
    // caller as well.
    return parsed.is_error() ? "" : codegen::render_expr(parsed.value().expression);
}

TEST(Renderer, ExpressionTexts) {
    // Parentheses come from the tree's shape, not from the source: "(a - b) - c" loses them
    // because subtraction groups to the left, while "a - (b - c)" needs them. The space in "- -x"
    // matters, as "--x" would read as a decrement. In "o{(k)}" the parentheses stay because "o{k}"
    // is a different form, with k as the key itself. A fenced template comes out in single
    // backquotes with its line break escaped.
    const std::pair<const char*, const char*> cases[] = {
        {"(a + b) * c", "(a + b) * c"},
        // A shift inside a set or bag literal would close it; inside "<< >>"
        // a right shift, however deep, is spelled "»".
        {"« a >> 1, b + 1, c == d >> 2 »", "<< (a » 1), b + 1, (c == d » 2) >>"},
        {"« [a >> 1], f(b >> 2) »", "<< [ a » 1 ], f( b » 2 ) >>"},
        {"<<< a << 1 >>>", "<<< (a << 1) >>>"},
        {"[a >> 1]", "[ a >> 1 ]"},
        {"a + b * c", "a + b * c"},
        {"a - (b - c)", "a - (b - c)"},
        {"(a - b) - c", "a - b - c"},
        {"a ** b ** c", "a ** b ** c"},
        {"x |> f", "x ▷ f"},
        {"f <| x", "f ◁ x"},
        {"not (a and b)", "not (a and b)"},
        {"-(a + b)", "-(a + b)"},
        {"- -x", "- -x"},
        {"-(+x)", "- +x"},
        {"+ ++x", "+ ++x"},
        {"(a ? b : c).d", "(a ? b : c).d"},
        {"(a ? b : c) ? d : e", "(a ? b : c) ? d : e"},
        {"[]", "[  ]"},
        {"<< >>", "<<  >>"},
        {"{}", "{  }"},
        {"f()", "f()"},
        {"f(1, 2)", "f( 1, 2 )"},
        {"fn () -> 1", "fn () -> 1"},
        {"-> ^^", "-> ^^"},
        {"\"a\\tb\\\"c\\\\\"", "\"a\\tb\\\"c\\\\\""},
        {"'\\x00\\x07A'", "'\\x00\\x07A'"},
        {"`a\\${b}`", "`a\\${b}`"},
        {"```a\nb```", "`a\\nb`"},
        {"a := b := c", "a := b := c"},
        {"a := b but weak", "a := b but weak"},
        {"new Point with Printable, Comparable(1, 2)",
         "new Point with Printable, Comparable( 1, 2 )"},
        {"o{(k)}", "o{(k)}"},
        {"/a\\/b/i", "/a\\/b/i"},
        {"(x.length) / 2", "(x.length) / 2"},
        {"x.size / 2", "x.size / 2"},
    };
    for (const auto& [source, expected] : cases)
        EXPECT_EQ(render_expression(source), expected) << source;
}

// Exact texts are pinned here because the round trip cannot see layout: a wrong indent or line
// break would still read back as the same tree.
TEST(Renderer, StatementAndDeclarationTexts) {
    auto render = [](std::string_view source) {
        auto parsed = parse(source);
        EXPECT_FALSE(parsed.is_error()) << source;
        return codegen::render_statements(parsed.value()->statements);
    };
    // The parse result owns the tree, so it is kept in a local while its body is rendered. A block
    // alone ends at its brace; the line break after it belongs to the statement, as the next cases
    // show.
    auto function = parse("function f() { return 1; }");
    EXPECT_EQ(codegen::render_block(as<FunctionDeclaration>(function.value()->statements[0])->body),
              "{\n\treturn 1;\n}");
    // Each level of nesting adds one tab, also for the closing braces.
    EXPECT_EQ(render("class O { class I { method m() { say 1; } } }"),
              "class O {\n\tclass I {\n\t\tmethod m () {\n\t\t\tsay 1;\n\t\t}\n\t}\n}\n");
    // An empty block still takes two lines, and each else starts a line of its own.
    EXPECT_EQ(render("if (a) { } else if (b) { } else { }"),
              "if ( a ) {\n}\nelse if ( b ) {\n}\nelse {\n}\n");
    // The trailing forms of if and for are kept rather than turned into blocks. "trait T;" has no
    // body and ends in a semicolon, while a class with an empty body keeps its braces.
    EXPECT_EQ(render("return if x; say ^^ for xs; trait T; class Name { }"),
              "return if x;\nsay ^^ for xs;\ntrait T;\nclass Name {\n}\n");
    // A key that equals its variable is written once, so "d: Number d" becomes "Number d"; "b: c"
    // needs both names.
    EXPECT_EQ(render("let {a, b: c, d: Number d} := x; from src import *;"),
              "let { a, b: c, Number d } := x;\nfrom src import *;\n");
    // A module path is its tokens' texts joined: one that would not read
    // back so is written as a string.
    EXPECT_EQ(render("from \"a b\"/(c) import d; from \"try\" import e; from x/y2 import f;"),
              "from \"a b/(c)\" import d;\nfrom \"try\" import e;\nfrom x/y2 import f;\n");
    // The operator after the colon belongs to the whole switch, and "> 2" carries its own; both
    // must survive. Bodies sit one tab deeper than their labels.
    EXPECT_EQ(render("switch (x : ==) { case 1, > 2: say 1; default: say 2; }"),
              "switch ( x : == ) {\n\tcase 1, > 2:\n\t\tsay 1;\n\tdefault:\n\t\tsay 2;\n}\n");
    // The two catch forms stay apart: one names a type and a variable, the other has no
    // parentheses at all.
    EXPECT_EQ(render("try { } catch (E e) { } catch { }"),
              "try {\n}\ncatch (E e) {\n}\ncatch {\n}\n");
    // A do block used as a value takes no line break of its own after the brace, so the semicolon
    // of the say follows directly.
    EXPECT_EQ(render("say do { say 1; };"), "say do {\n\tsay 1;\n};\n");
    // A statement that starts with a brace, a slash or a statement word
    // would be read as another statement.
    EXPECT_EQ(render("({a: 1}).a; (/x/) ~ y; (let v := 1); (try { } catch { });"),
              "({ a: 1 }.a);\n(/x/ ~ y);\n(let v := 1);\n(try {\n} catch {\n});\n");
}

} // namespace
} // namespace tevo
