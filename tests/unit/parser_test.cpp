/*
 * Parses short sources and compares the result, for the most part as text. Two helpers turn a
 * source into one string, which is the tree's debug text on success and the error's display text
 * on failure, so the same kind of table can hold accepted and refused input. Later tests go to the
 * tree itself for line numbers, deep copies and the operations of switch cases, and the last one
 * checks canonical operator spellings without parsing. Nodes belong to the parsed program or to an
 * arena, and that owner has to outlive the node pointers taken from it.
 */
#include "front/ast_clone.h"
#include "front/ast_debug.h"
#include "front/entry.h"
#include "passes/pipeline.h"

#include <gtest/gtest.h>

namespace tevo {
namespace {

// The second member depends on the table. In the tables of forms it is a debug text and in the
// error tables mostly an error message, but in the precedence table it is a second source that is
// parsed as well.
struct Case {
    const char* source;
    const char* expected;
};

// The debug text of each top-level statement, one per line, or the error.
std::string parse_program_text(std::string_view source,
                               std::optional<std::string_view> file = std::nullopt) {
    // Without a file name the debug text shows "source_file: None" and errors give only line and
    // column, as in "1:7". With the name "main" the same position reads "main:1:7".
    auto program =
        parse_program_with_compile_options_and_source_file(source, CompileOptions{}, file);
    // An error replaces the whole result, so statements that were parsed before it do not show up
    // in the text.
    if (program.is_error())
        return program.error().display();
    std::string out;
    // The newline goes in front of each statement except the first, so one statement gives its
    // bare debug text and a program without statements gives an empty string.
    for (const ast::Stmt* statement : program.value()->statements)
        out += (out.empty() ? "" : "\n") + ast::debug_text(statement);
    return out;
}

// This entry point wants exactly one expression that uses up the source. "1 2" fails at the second
// number, and an empty source is an error here, whereas a program may have no statements at all.
std::string parse_expression_text(std::string_view source) {
    auto parsed = parse_expression_with_source_file(source, std::nullopt);
    if (parsed.is_error())
        return parsed.error().display();
    // The text is built while the parse result is still alive. Only the string leaves the
    // function, so no caller holds a node whose owner is gone.
    return ast::debug_text(parsed.value().expression);
}

// The comparison covers the complete debug text, with each field of each node. A field added to a
// node's debug text, renamed there or moved changes the expected strings of this table and the
// next one, even when the grammar stays the same. Values such as inferred_type and binding_depth
// are None because parsing alone does not fill them in.
TEST(Parser, EveryStatementAndDeclarationForm) {
    // Some short forms become a longer form's node. "say ^^ for items" turns into a for statement
    // with a constant named ^^, and its body has needs_lexical_scope false, while a body written
    // in braces has true. "class S but T;" lists T among the traits and sets shorthand. In an
    // unpacking, "b: Number c" reads key b into the name c, while "Number d" uses d for both. The
    // expected texts are raw strings, so a "\n" in them is a backslash and a letter, as the debug
    // text writes it.
    const Case
        cases[] =
            {
                {"say ^^ for items;",
                 R"(ForStatement(ForStatement { line: 1, source_file: None, binding_kind: Some("const"), variable: "^^", iterable: Identifier { line: 1, source_file: None, name: "items", inferred_type: None, binding_depth: None }, body: BlockStatement { line: 1, source_file: None, statements: [KeywordStatement(KeywordStatement { line: 1, source_file: None, keyword: "say", arguments: [Identifier { line: 1, source_file: None, name: "^^", inferred_type: None, binding_depth: None }] })], needs_lexical_scope: false }, else_block: None }))"},
                {"next if x;",
                 R"(PostfixConditionalStatement(PostfixConditionalStatement { line: 1, source_file: None, statement: LoopControlStatement(LoopControlStatement { line: 1, source_file: None, keyword: "next" }), keyword: "if", test: Identifier { line: 1, source_file: None, name: "x", inferred_type: None, binding_depth: None } }))"},
                {"return x if done;",
                 R"(PostfixConditionalStatement(PostfixConditionalStatement { line: 1, source_file: None, statement: ReturnStatement(ReturnStatement { line: 1, source_file: None, argument: Some(Identifier { line: 1, source_file: None, name: "x", inferred_type: None, binding_depth: None }), runtime_typecheck_required: None }), keyword: "if", test: Identifier { line: 1, source_file: None, name: "done", inferred_type: None, binding_depth: None } }))"},
                {"let Number x := 1 but weak;",
                 R"(VariableDeclaration(VariableDeclaration { line: 1, source_file: None, kind: "let", declared_type: Some("Number"), name: "x", init: Some(NumberLiteral { line: 1, source_file: None, value: "1", inferred_type: None }), is_weak_storage: true, runtime_typecheck_required: None }))"},
                {"let {a, b: Number c, Number d, e := 5 but weak} := x;",
                 R"(VariableUnpackDeclaration(VariableUnpackDeclaration { line: 1, source_file: None, kind: "let", pattern: Keyed { line: 1, source_file: None, entries: [DeclarationBindingEntry { line: 1, source_file: None, key: Identifier { line: 1, source_file: None, name: "a" }, declared_type: None, name: "a", default_value: None, is_weak_storage: false, runtime_typecheck_required: None }, DeclarationBindingEntry { line: 1, source_file: None, key: Identifier { line: 1, source_file: None, name: "b" }, declared_type: Some("Number"), name: "c", default_value: None, is_weak_storage: false, runtime_typecheck_required: None }, DeclarationBindingEntry { line: 1, source_file: None, key: Identifier { line: 1, source_file: None, name: "d" }, declared_type: Some("Number"), name: "d", default_value: None, is_weak_storage: false, runtime_typecheck_required: None }, DeclarationBindingEntry { line: 1, source_file: None, key: Identifier { line: 1, source_file: None, name: "e" }, declared_type: None, name: "e", default_value: Some(NumberLiteral { line: 1, source_file: None, value: "5", inferred_type: None }), is_weak_storage: true, runtime_typecheck_required: None }] }, init: Identifier { line: 1, source_file: None, name: "x", inferred_type: None, binding_depth: None } }))"},
                {"function f;",
                 R"(FunctionDeclaration(FunctionDeclaration { line: 1, source_file: None, name: "f", params: [], return_type: None, body: BlockStatement { line: 1, source_file: None, statements: [], needs_lexical_scope: true }, is_async: false, is_predeclared: true }))"},
                {"async function g(a, b) -> Number { }", R"(FunctionDeclaration(FunctionDeclaration { line: 1, source_file: None, name: "g", params: [Parameter { line: 1, source_file: None, declared_type: None, name: "a", optional: false, variadic: false, default_value: None }, Parameter { line: 1, source_file: None, declared_type: None, name: "b", optional: false, variadic: false, default_value: None }], return_type: Some("Number"), body: BlockStatement { line: 1, source_file: None, statements: [], needs_lexical_scope: true }, is_async: true, is_predeclared: false }))"},
                {"class A extends B with T1, T2 { static async method m(String s?, ...Array more) "
                 "{ } let count with get, set := 0 but weak; class Inner; trait Nested; }",
                 R"(ClassDeclaration(ClassDeclaration { line: 1, source_file: None, name: "A", base: Some("B"), traits: ["T1", "T2"], body: [Method(MethodDeclaration { line: 1, source_file: None, name: "m", params: [Parameter { line: 1, source_file: None, declared_type: Some("String"), name: "s", optional: true, variadic: false, default_value: None }, Parameter { line: 1, source_file: None, declared_type: Some("Array"), name: "more", optional: false, variadic: true, default_value: None }], return_type: None, body: BlockStatement { line: 1, source_file: None, statements: [], needs_lexical_scope: true }, is_static: true, is_async: true, is_predeclared: false }), Field(FieldDeclaration { line: 1, source_file: None, kind: "let", declared_type: None, name: "count", accessors: ["get", "set"], default_value: Some(NumberLiteral { line: 1, source_file: None, value: "0", inferred_type: None }), is_weak_storage: true, runtime_typecheck_required: None }), Class(ClassDeclaration { line: 1, source_file: None, name: "Inner", base: None, traits: [], body: [], shorthand: true }), Trait(TraitDeclaration { line: 1, source_file: None, name: "Nested", body: [], shorthand: true })], shorthand: false }))"},
                {"class S but T;",
                 R"(ClassDeclaration(ClassDeclaration { line: 1, source_file: None, name: "S", base: None, traits: ["T"], body: [], shorthand: true }))"},
                {"trait T { async method m; }",
                 R"(TraitDeclaration(TraitDeclaration { line: 1, source_file: None, name: "T", body: [Method(MethodDeclaration { line: 1, source_file: None, name: "m", params: [], return_type: None, body: BlockStatement { line: 1, source_file: None, statements: [], needs_lexical_scope: true }, is_static: false, is_async: true, is_predeclared: true })], shorthand: false }))"},
                {"from std/string import trim, pad as fill if ready;",
                 R"(ImportDeclaration(ImportDeclaration { line: 1, source_file: None, source: "std/string", try_mode: false, import_all: false, specifiers: [ImportSpecifier { line: 1, source_file: None, imported: "trim", local: "trim" }, ImportSpecifier { line: 1, source_file: None, imported: "pad", local: "fill" }], condition: Some(PostfixCondition { line: 1, source_file: None, keyword: "if", test: Identifier { line: 1, source_file: None, name: "ready", inferred_type: None, binding_depth: None } }) }))"},
                {"from lib try import *;",
                 R"(ImportDeclaration(ImportDeclaration { line: 1, source_file: None, source: "lib", try_mode: true, import_all: true, specifiers: [], condition: None }))"},
                {"if (a) { } else if (b) { } else { }",
                 R"(IfStatement(IfStatement { line: 1, source_file: None, test: Identifier { line: 1, source_file: None, name: "a", inferred_type: None, binding_depth: None }, consequent: BlockStatement { line: 1, source_file: None, statements: [], needs_lexical_scope: true }, alternate: Some(IfStatement(IfStatement { line: 1, source_file: None, test: Identifier { line: 1, source_file: None, name: "b", inferred_type: None, binding_depth: None }, consequent: BlockStatement { line: 1, source_file: None, statements: [], needs_lexical_scope: true }, alternate: Some(Block(BlockStatement { line: 1, source_file: None, statements: [], needs_lexical_scope: true })) })) }))"},
                {"while (x) { last }", R"(WhileStatement(WhileStatement { line: 1, source_file: None, test: Identifier { line: 1, source_file: None, name: "x", inferred_type: None, binding_depth: None }, body: BlockStatement { line: 1, source_file: None, statements: [LoopControlStatement(LoopControlStatement { line: 1, source_file: None, keyword: "last" })], needs_lexical_scope: true } }))"},
                {"for (const x in xs) { } else { }",
                 R"(ForStatement(ForStatement { line: 1, source_file: None, binding_kind: Some("const"), variable: "x", iterable: Identifier { line: 1, source_file: None, name: "xs", inferred_type: None, binding_depth: None }, body: BlockStatement { line: 1, source_file: None, statements: [], needs_lexical_scope: true }, else_block: Some(BlockStatement { line: 1, source_file: None, statements: [], needs_lexical_scope: true }) }))"},
                {"for (x in xs) { }",
                 R"(ForStatement(ForStatement { line: 1, source_file: None, binding_kind: None, variable: "x", iterable: Identifier { line: 1, source_file: None, name: "xs", inferred_type: None, binding_depth: None }, body: BlockStatement { line: 1, source_file: None, statements: [], needs_lexical_scope: true }, else_block: None }))"},
                {"switch (x : ==) { case 1, 2: say 1; case > 5: say 2; default: say 3 }", R"(SwitchStatement(SwitchStatement { line: 1, source_file: None, discriminant: Identifier { line: 1, source_file: None, name: "x", inferred_type: None, binding_depth: None }, comparator: Some("=="), cases: [SwitchCase { line: 1, source_file: None, values: [NumberLiteral { line: 1, source_file: None, value: "1", inferred_type: None }, NumberLiteral { line: 1, source_file: None, value: "2", inferred_type: None }], operators: [None, None], consequent: [KeywordStatement(KeywordStatement { line: 1, source_file: None, keyword: "say", arguments: [NumberLiteral { line: 1, source_file: None, value: "1", inferred_type: None }] })] }, SwitchCase { line: 1, source_file: None, values: [NumberLiteral { line: 1, source_file: None, value: "5", inferred_type: None }], operators: [Some(">")], consequent: [KeywordStatement(KeywordStatement { line: 1, source_file: None, keyword: "say", arguments: [NumberLiteral { line: 1, source_file: None, value: "2", inferred_type: None }] })] }], default: Some([KeywordStatement(KeywordStatement { line: 1, source_file: None, keyword: "say", arguments: [NumberLiteral { line: 1, source_file: None, value: "3", inferred_type: None }] })]), index: None }))"},
                {"try { } catch { } catch () { } catch (e) { } catch (TypeException e) { }",
                 R"(TryStatement(TryStatement { line: 1, source_file: None, body: BlockStatement { line: 1, source_file: None, statements: [], needs_lexical_scope: true }, handlers: [CatchClause { line: 1, source_file: None, binding: None, body: BlockStatement { line: 1, source_file: None, statements: [], needs_lexical_scope: true } }, CatchClause { line: 1, source_file: None, binding: None, body: BlockStatement { line: 1, source_file: None, statements: [], needs_lexical_scope: true } }, CatchClause { line: 1, source_file: None, binding: Some(CatchBinding { line: 1, source_file: None, declared_type: None, name: Some("e") }), body: BlockStatement { line: 1, source_file: None, statements: [], needs_lexical_scope: true } }, CatchClause { line: 1, source_file: None, binding: Some(CatchBinding { line: 1, source_file: None, declared_type: Some("TypeException"), name: Some("e") }), body: BlockStatement { line: 1, source_file: None, statements: [], needs_lexical_scope: true } }] }))"},
                {"throw \"a\\\"'\\n\\u001b\\u0301é\";", R"(ThrowStatement(ThrowStatement { line: 1, source_file: None, argument: StringLiteral { line: 1, source_file: None, value: "a\"'\n\u{1b}\u{301}é", inferred_type: None } }))"},
                {"die 'hi';",
                 R"(DieStatement(DieStatement { line: 1, source_file: None, argument: BinaryStringLiteral { line: 1, source_file: None, bytes: [104, 105], inferred_type: None } }))"},
                {"{ debug }",
                 R"(Block(BlockStatement { line: 1, source_file: None, statements: [KeywordStatement(KeywordStatement { line: 1, source_file: None, keyword: "debug", arguments: [] })], needs_lexical_scope: true }))"},
                {"print 1, 2 unless quiet;",
                 R"(PostfixConditionalStatement(PostfixConditionalStatement { line: 1, source_file: None, statement: KeywordStatement(KeywordStatement { line: 1, source_file: None, keyword: "print", arguments: [NumberLiteral { line: 1, source_file: None, value: "1", inferred_type: None }, NumberLiteral { line: 1, source_file: None, value: "2", inferred_type: None }] }), keyword: "unless", test: Identifier { line: 1, source_file: None, name: "quiet", inferred_type: None, binding_depth: None } }))"},
                {"warn;",
                 R"(KeywordStatement(KeywordStatement { line: 1, source_file: None, keyword: "warn", arguments: [] }))"},
                {"assert x;",
                 R"(KeywordStatement(KeywordStatement { line: 1, source_file: None, keyword: "assert", arguments: [Identifier { line: 1, source_file: None, name: "x", inferred_type: None, binding_depth: None }] }))"},
                {"continue;",
                 R"(LoopControlStatement(LoopControlStatement { line: 1, source_file: None, keyword: "continue" }))"},
            };
    // A failed expectation does not stop the loop, so one run reports every form that changed,
    // each with its source.
    for (const Case& c : cases)
        EXPECT_EQ(parse_program_text(c.source), c.expected) << c.source;
}

// These sources go through the expression entry point, so the expected text is the bare node
// without a statement around it. Forms that also exist as statements have node types of their own
// here: "try" gives a TryExpression and "let" a LetExpression, where the statement table has a
// TryStatement and a VariableDeclaration.
TEST(Parser, EveryExpressionForm) {
    // Several spellings lose their origin in the tree. 0x1F is stored as the text "31", while
    // 1.5E+3 stays as written, and « 1 » gives the same set node as << 1 >>. A bare name in braces
    // is a key and not a variable: d{k} looks up "k", whereas d{k + 1} holds an expression. After
    // "new", the class path runs up to the first parenthesis, so in "new Point with Printable(1,
    // 2).m()" the 1 and 2 belong to Point and m is called on the new object.
    const Case
        cases
            [] =
                {
                    {"x",
                     R"(Identifier { line: 1, source_file: None, name: "x", inferred_type: None, binding_depth: None })"},
                    {"1.5E+3",
                     R"(NumberLiteral { line: 1, source_file: None, value: "1.5E+3", inferred_type: None })"},
                    {"0x1F",
                     R"(NumberLiteral { line: 1, source_file: None, value: "31", inferred_type: None })"},
                    {"\"s\"",
                     R"(StringLiteral { line: 1, source_file: None, value: "s", inferred_type: None })"},
                    {"'\\xFF'",
                     R"(BinaryStringLiteral { line: 1, source_file: None, bytes: [255], inferred_type: None })"},
                    {"/a${n}b/i",
                     R"(RegexLiteral { line: 1, source_file: None, pattern: "a${n}b", parts: [Text { line: 1, source_file: None, value: "a" }, Expression { line: 1, source_file: None, expression: Identifier { line: 1, source_file: None, name: "n", inferred_type: None, binding_depth: None } }, Text { line: 1, source_file: None, value: "b" }], flags: "i", cache_key: None, inferred_type: None })"},
                    {"true",
                     R"(BooleanLiteral { line: 1, source_file: None, value: true, inferred_type: None })"},
                    {"null", R"(NullLiteral { line: 1, source_file: None, inferred_type: None })"},
                    {"[1, 2]",
                     R"(ArrayLiteral { line: 1, source_file: None, elements: [NumberLiteral { line: 1, source_file: None, value: "1", inferred_type: None }, NumberLiteral { line: 1, source_file: None, value: "2", inferred_type: None }], capacity_hint: None, inferred_type: None })"},
                    {"<< 1 >>",
                     R"(SetLiteral { line: 1, source_file: None, elements: [NumberLiteral { line: 1, source_file: None, value: "1", inferred_type: None }], capacity_hint: None, inferred_type: None })"},
                    {"« 1 »",
                     R"(SetLiteral { line: 1, source_file: None, elements: [NumberLiteral { line: 1, source_file: None, value: "1", inferred_type: None }], capacity_hint: None, inferred_type: None })"},
                    {"<<< 1, 1 >>>",
                     R"(BagLiteral { line: 1, source_file: None, elements: [NumberLiteral { line: 1, source_file: None, value: "1", inferred_type: None }, NumberLiteral { line: 1, source_file: None, value: "1", inferred_type: None }], capacity_hint: None, inferred_type: None })"},
                    {"{a: 1, \"b c\": 2, (k): 3}",
                     R"(DictLiteral { line: 1, source_file: None, entries: [DictEntry { line: 1, source_file: None, key: Identifier { line: 1, source_file: None, name: "a" }, value: NumberLiteral { line: 1, source_file: None, value: "1", inferred_type: None } }, DictEntry { line: 1, source_file: None, key: StringLiteral { line: 1, source_file: None, value: "b c" }, value: NumberLiteral { line: 1, source_file: None, value: "2", inferred_type: None } }, DictEntry { line: 1, source_file: None, key: Expression { line: 1, source_file: None, expression: Identifier { line: 1, source_file: None, name: "k", inferred_type: None, binding_depth: None } }, value: NumberLiteral { line: 1, source_file: None, value: "3", inferred_type: None } }], capacity_hint: None, inferred_type: None })"},
                    {"{{a: 1, a: 2}}",
                     R"(PairListLiteral { line: 1, source_file: None, entries: [DictEntry { line: 1, source_file: None, key: Identifier { line: 1, source_file: None, name: "a" }, value: NumberLiteral { line: 1, source_file: None, value: "1", inferred_type: None } }, DictEntry { line: 1, source_file: None, key: Identifier { line: 1, source_file: None, name: "a" }, value: NumberLiteral { line: 1, source_file: None, value: "2", inferred_type: None } }], capacity_hint: None, inferred_type: None })"},
                    {"`a ${x} b`",
                     R"(TemplateLiteral { line: 1, source_file: None, parts: [Text { line: 1, source_file: None, value: "a " }, Expression { line: 1, source_file: None, expression: Identifier { line: 1, source_file: None, name: "x", inferred_type: None, binding_depth: None } }, Text { line: 1, source_file: None, value: " b" }], inferred_type: None })"},
                    {"-x ** 2",
                     R"(Binary { line: 1, source_file: None, operator: "**", left: Unary { line: 1, source_file: None, operator: "-", argument: Identifier { line: 1, source_file: None, name: "x", inferred_type: None, binding_depth: None }, traits: [], inferred_type: None }, right: NumberLiteral { line: 1, source_file: None, value: "2", inferred_type: None }, inferred_type: None })"},
                    {"⌊x⌋",
                     R"(Unary { line: 1, source_file: None, operator: "floor", argument: Identifier { line: 1, source_file: None, name: "x", inferred_type: None, binding_depth: None }, traits: [], inferred_type: None })"},
                    {"\\x",
                     R"(Unary { line: 1, source_file: None, operator: "\\", argument: Identifier { line: 1, source_file: None, name: "x", inferred_type: None, binding_depth: None }, traits: [], inferred_type: None })"},
                    {"a ? b : c",
                     R"(Ternary { line: 1, source_file: None, test: Identifier { line: 1, source_file: None, name: "a", inferred_type: None, binding_depth: None }, consequent: Identifier { line: 1, source_file: None, name: "b", inferred_type: None, binding_depth: None }, alternate: Identifier { line: 1, source_file: None, name: "c", inferred_type: None, binding_depth: None }, inferred_type: None })"},
                    {"a ?: b",
                     R"(DefinedOr { line: 1, source_file: None, left: Identifier { line: 1, source_file: None, name: "a", inferred_type: None, binding_depth: None }, right: Identifier { line: 1, source_file: None, name: "b", inferred_type: None, binding_depth: None }, inferred_type: None })"},
                    {"x := 1 but weak",
                     R"(Assignment { line: 1, source_file: None, operator: ":=", left: Identifier { line: 1, source_file: None, name: "x", inferred_type: None, binding_depth: None }, right: NumberLiteral { line: 1, source_file: None, value: "1", inferred_type: None }, is_weak_write: true, inferred_type: None, runtime_typecheck_required: None })"},
                    {"f(x: 1, \"y\": 2, if: 3, ...xs, 4)",
                     R"(Call { line: 1, source_file: None, callee: Identifier { line: 1, source_file: None, name: "f", inferred_type: None, binding_depth: None }, arguments: [Named { line: 1, source_file: None, name: Identifier { line: 1, source_file: None, name: "x" }, value: NumberLiteral { line: 1, source_file: None, value: "1", inferred_type: None } }, Named { line: 1, source_file: None, name: StringLiteral { line: 1, source_file: None, value: "y" }, value: NumberLiteral { line: 1, source_file: None, value: "2", inferred_type: None } }, Named { line: 1, source_file: None, name: Identifier { line: 1, source_file: None, name: "if" }, value: NumberLiteral { line: 1, source_file: None, value: "3", inferred_type: None } }, Spread { line: 1, source_file: None, value: Identifier { line: 1, source_file: None, name: "xs", inferred_type: None, binding_depth: None } }, Positional { line: 1, source_file: None, value: NumberLiteral { line: 1, source_file: None, value: "4", inferred_type: None } }], inferred_type: None })"},
                    {"o.if",
                     R"(MemberAccess { line: 1, source_file: None, object: Identifier { line: 1, source_file: None, name: "o", inferred_type: None, binding_depth: None }, member: "if", inferred_type: None })"},
                    {"o.(name)(1)",
                     R"(DynamicMemberCall { line: 1, source_file: None, object: Identifier { line: 1, source_file: None, name: "o", inferred_type: None, binding_depth: None }, member: Identifier { line: 1, source_file: None, name: "name", inferred_type: None, binding_depth: None }, arguments: [Positional { line: 1, source_file: None, value: NumberLiteral { line: 1, source_file: None, value: "1", inferred_type: None } }], inferred_type: None })"},
                    {"a[1]",
                     R"(Index { line: 1, source_file: None, object: Identifier { line: 1, source_file: None, name: "a", inferred_type: None, binding_depth: None }, index: NumberLiteral { line: 1, source_file: None, value: "1", inferred_type: None }, inferred_type: None })"},
                    {"a[1:]",
                     R"(Slice { line: 1, source_file: None, object: Identifier { line: 1, source_file: None, name: "a", inferred_type: None, binding_depth: None }, start: Some(NumberLiteral { line: 1, source_file: None, value: "1", inferred_type: None }), end: None, inferred_type: None })"},
                    {"a[:2]",
                     R"(Slice { line: 1, source_file: None, object: Identifier { line: 1, source_file: None, name: "a", inferred_type: None, binding_depth: None }, start: None, end: Some(NumberLiteral { line: 1, source_file: None, value: "2", inferred_type: None }), inferred_type: None })"},
                    {"d{k}",
                     R"(DictAccess { line: 1, source_file: None, object: Identifier { line: 1, source_file: None, name: "d", inferred_type: None, binding_depth: None }, key: Identifier { line: 1, source_file: None, name: "k" }, inferred_type: None })"},
                    {"d{k + 1}",
                     R"(DictAccess { line: 1, source_file: None, object: Identifier { line: 1, source_file: None, name: "d", inferred_type: None, binding_depth: None }, key: Expression { line: 1, source_file: None, expression: Binary { line: 1, source_file: None, operator: "+", left: Identifier { line: 1, source_file: None, name: "k", inferred_type: None, binding_depth: None }, right: NumberLiteral { line: 1, source_file: None, value: "1", inferred_type: None }, inferred_type: None } }, inferred_type: None })"},
                    {"x++",
                     R"(PostfixUpdate { line: 1, source_file: None, operator: "++", argument: Identifier { line: 1, source_file: None, name: "x", inferred_type: None, binding_depth: None }, inferred_type: None })"},
                    {"fn (a, b) -> a + b",
                     R"(Lambda { line: 1, source_file: None, params: [Parameter { line: 1, source_file: None, declared_type: None, name: "a", optional: false, variadic: false, default_value: None }, Parameter { line: 1, source_file: None, declared_type: None, name: "b", optional: false, variadic: false, default_value: None }], body: Binary { line: 1, source_file: None, operator: "+", left: Identifier { line: 1, source_file: None, name: "a", inferred_type: None, binding_depth: None }, right: Identifier { line: 1, source_file: None, name: "b", inferred_type: None, binding_depth: None }, inferred_type: None }, is_async: false, inferred_type: None })"},
                    {"async fn x -> await { x }",
                     R"(Lambda { line: 1, source_file: None, params: [Parameter { line: 1, source_file: None, declared_type: None, name: "x", optional: false, variadic: false, default_value: None }], body: AwaitExpression { line: 1, source_file: None, body: BlockStatement { line: 1, source_file: None, statements: [ExpressionStatement(ExpressionStatement { line: 1, source_file: None, expression: Identifier { line: 1, source_file: None, name: "x", inferred_type: None, binding_depth: None } })], needs_lexical_scope: true }, inferred_type: None }, is_async: true, inferred_type: None })"},
                    {"-> ^^ + 1",
                     R"(Lambda { line: 1, source_file: None, params: [Parameter { line: 1, source_file: None, declared_type: None, name: "^^", optional: true, variadic: false, default_value: None }], body: Binary { line: 1, source_file: None, operator: "+", left: Identifier { line: 1, source_file: None, name: "^^", inferred_type: None, binding_depth: None }, right: NumberLiteral { line: 1, source_file: None, value: "1", inferred_type: None }, inferred_type: None }, is_async: false, inferred_type: None })"},
                    {"function (a) -> Number { return a; }",
                     R"(FunctionExpression { line: 1, source_file: None, params: [Parameter { line: 1, source_file: None, declared_type: None, name: "a", optional: false, variadic: false, default_value: None }], return_type: Some("Number"), body: BlockStatement { line: 1, source_file: None, statements: [ReturnStatement(ReturnStatement { line: 1, source_file: None, argument: Some(Identifier { line: 1, source_file: None, name: "a", inferred_type: None, binding_depth: None }), runtime_typecheck_required: None })], needs_lexical_scope: true }, is_async: false, inferred_type: None })"},
                    {"let Number x := 1",
                     R"(LetExpression { line: 1, source_file: None, kind: "let", declared_type: Some("Number"), name: "x", init: Some(NumberLiteral { line: 1, source_file: None, value: "1", inferred_type: None }), is_weak_storage: false, inferred_type: None, runtime_typecheck_required: None })"},
                    {"try { } catch (e) { }",
                     R"(TryExpression { line: 1, source_file: None, body: BlockStatement { line: 1, source_file: None, statements: [], needs_lexical_scope: true }, handlers: [CatchClause { line: 1, source_file: None, binding: Some(CatchBinding { line: 1, source_file: None, declared_type: None, name: Some("e") }), body: BlockStatement { line: 1, source_file: None, statements: [], needs_lexical_scope: true } }], inferred_type: None })"},
                    {"do { 1 }",
                     R"(DoExpression { line: 1, source_file: None, body: BlockStatement { line: 1, source_file: None, statements: [ExpressionStatement(ExpressionStatement { line: 1, source_file: None, expression: NumberLiteral { line: 1, source_file: None, value: "1", inferred_type: None } })], needs_lexical_scope: true }, inferred_type: None })"},
                    {"spawn { work() }",
                     R"(SpawnExpression { line: 1, source_file: None, body: BlockStatement { line: 1, source_file: None, statements: [ExpressionStatement(ExpressionStatement { line: 1, source_file: None, expression: Call { line: 1, source_file: None, callee: Identifier { line: 1, source_file: None, name: "work", inferred_type: None, binding_depth: None }, arguments: [], inferred_type: None } })], needs_lexical_scope: true }, inferred_type: None })"},
                    {"super(1)",
                     R"(SuperCall { line: 1, source_file: None, arguments: [Positional { line: 1, source_file: None, value: NumberLiteral { line: 1, source_file: None, value: "1", inferred_type: None } }], inferred_type: None })"},
                    {"new Point with Printable(1, 2).m()", R"(Call { line: 1, source_file: None, callee: MemberAccess { line: 1, source_file: None, object: Unary { line: 1, source_file: None, operator: "new", argument: Call { line: 1, source_file: None, callee: Identifier { line: 1, source_file: None, name: "Point", inferred_type: None, binding_depth: None }, arguments: [Positional { line: 1, source_file: None, value: NumberLiteral { line: 1, source_file: None, value: "1", inferred_type: None } }, Positional { line: 1, source_file: None, value: NumberLiteral { line: 1, source_file: None, value: "2", inferred_type: None } }], inferred_type: None }, traits: ["Printable"], inferred_type: None }, member: "m", inferred_type: None }, arguments: [], inferred_type: None })"},
                    {"new a.b{\"C\"}()",
                     R"(Unary { line: 1, source_file: None, operator: "new", argument: Call { line: 1, source_file: None, callee: DictAccess { line: 1, source_file: None, object: MemberAccess { line: 1, source_file: None, object: Identifier { line: 1, source_file: None, name: "a", inferred_type: None, binding_depth: None }, member: "b", inferred_type: None }, key: StringLiteral { line: 1, source_file: None, value: "C" }, inferred_type: None }, arguments: [], inferred_type: None }, traits: [], inferred_type: None })"},
                    {"a |> f(^^) |> g",
                     R"(Binary { line: 1, source_file: None, operator: "|>", left: Binary { line: 1, source_file: None, operator: "|>", left: Identifier { line: 1, source_file: None, name: "a", inferred_type: None, binding_depth: None }, right: Call { line: 1, source_file: None, callee: Identifier { line: 1, source_file: None, name: "f", inferred_type: None, binding_depth: None }, arguments: [Positional { line: 1, source_file: None, value: Identifier { line: 1, source_file: None, name: "^^", inferred_type: None, binding_depth: None } }], inferred_type: None }, inferred_type: None }, right: Identifier { line: 1, source_file: None, name: "g", inferred_type: None, binding_depth: None }, inferred_type: None })"},
                    {"p @ \"k\" := v",
                     R"(Assignment { line: 1, source_file: None, operator: ":=", left: Binary { line: 1, source_file: None, operator: "@", left: Identifier { line: 1, source_file: None, name: "p", inferred_type: None, binding_depth: None }, right: StringLiteral { line: 1, source_file: None, value: "k", inferred_type: None }, inferred_type: None }, right: Identifier { line: 1, source_file: None, name: "v", inferred_type: None, binding_depth: None }, is_weak_write: false, inferred_type: None, runtime_typecheck_required: None })"},
                };
    // The source is printed with a mismatch, since two long debug texts alone make it hard to see
    // which case failed.
    for (const Case& c : cases)
        EXPECT_EQ(parse_expression_text(c.source), c.expected) << c.source;
}

// Precedence and associativity: each source parses to the same tree as its
// fully parenthesised twin (parentheses leave no trace in the tree).
TEST(Parser, PrecedenceAndAssociativity) {
    // The right column only adds parentheses to show the grouping meant, so these cases do not
    // depend on the layout of the debug text. Look-alike operators can bind differently: "a == b ≠
    // c" groups the ≠ first, while "a == b != c" groups from the left. Minus binds tighter than a
    // power, so -a ** 2 is (-a) ** 2. Inside << >> the sign » is a shift, and inside « » the sign
    // >> is one, because only the matching closer ends the literal. A string token whose text is
    // an operator works as that operator.
    const Case cases[] = {
        {"1 + 2 * 3", "1 + (2 * 3)"},
        {"a - b - c", "(a - b) - c"},
        {"2 ** 3 ** 2", "2 ** (3 ** 2)"},
        {"-a ** 2", "(-a) ** 2"},
        {"a or b and c", "a or (b and c)"},
        {"a onlyif b onlyif c", "a onlyif (b onlyif c)"},
        {"a xor b xor c", "(a xor b) xor c"},
        {"a ⋁ b ⊻ c ⋀ d", "a ⋁ (b ⊻ (c ⋀ d))"},
        {"a or? b and? c", "a or? (b and? c)"},
        {"a nand b butnot c", "(a nand b) butnot c"},
        {"a == b < c", "a == (b < c)"},
        {"a eq b == c", "(a eq b) == c"},
        {"a == b ≠ c", "a == (b ≠ c)"},
        {"a == b != c", "(a == b) != c"},
        {"a default b == c", "(a default b) == c"},
        {"a < b | c", "a < (b | c)"},
        {"a | b ^ c & d", "a | (b ^ (c & d))"},
        {"a & b << c", "a & (b << c)"},
        {"a << b ... c", "a << (b ... c)"},
        {"a union b _ c", "a union (b _ c)"},
        {"a _ b + c", "a _ (b + c)"},
        {"a + b mod c", "a + (b mod c)"},
        {"a × b ÷ c", "(a × b) ÷ c"},
        {"x in a ∖ b", "x in (a ∖ b)"},
        {"a ~ /x/ and b", "(a ~ /x/) and b"},
        {"o instanceof C or o does T", "(o instanceof C) or (o does T)"},
        {"a ? b : c ? d : e", "a ? b : (c ? d : e)"},
        {"a ?: b ?: c", "a ?: (b ?: c)"},
        {"a or b ? c : d", "(a or b) ? c : d"},
        {"a ?: b |> f", "(a ?: b) |> f"},
        {"a |> f |> g", "(a |> f) |> g"},
        {"g <| f <| a", "g <| (f <| a)"},
        {"(a |> f) <| b", "(a |> f) <| b"},
        {"x := y := 1", "x := (y := 1)"},
        {"x := a ? b : c", "x := (a ? b : c)"},
        {"c ? x := 1 : y", "c ? (x := 1) : y"},
        {"not a and b", "(not a) and b"},
        {"!a == b", "(!a) == b"},
        {"sqrt x + 1", "(sqrt x) + 1"},
        {"- -x", "-(-x)"},
        {"-a.b[0]", "-(a.b[0])"},
        {"++p @ \"k\"", "(++p) @ \"k\""},
        {"fn x -> x + 1 |> g", "fn x -> ((x + 1) |> g)"},
        {"<< a » 1 >>", "<< (a » 1) >>"},
        {"« a >> 1 »", "« (a >> 1) »"},
        {"1 \"+\" 2", "1 + 2"},
    };
    for (const Case& c : cases) {
        // The text is kept because it is used twice, for the comparison and for the search that
        // follows.
        std::string parsed = parse_expression_text(c.source);
        // Both columns are parsed by the same helper. For "2 ** 3 ** 2" the trees agree only if
        // the right-hand power is grouped first, since grouping from the left would put another
        // node at the root's left side.
        EXPECT_EQ(parsed, parse_expression_text(c.expected)) << c.source;
        // Two sources that fail in the same way could give equal texts, and the comparison would
        // then pass without a tree. No source in the table contains the word "error", so finding
        // it means that the parse failed.
        EXPECT_EQ(parsed.find("error"), std::string::npos) << c.source << ": " << parsed;
    }
}

// Every syntax error with its display text: "incomplete parse error" exactly
// when the offending token is the end of input.
TEST(Parser, SyntaxErrors) {
    const Case cases[] = {
        {"{", "incomplete parse error at 1:2: Expected expression"},
        {"}", "parse error at 1:1: Expected expression"},
        {"say 1,;", "parse error at 1:7: Expected expression"},
        {"x := 1 y := 2", "parse error at 1:8: Expected ; after simple statement"},
        {"x := 1\ny := 2", "parse error at 2:1: Expected ; after simple statement"},
        {"let x = 1;", "parse error at 1:7: Expected ; after simple statement"},
        {"say x for xs if y", "parse error at 1:14: Expected ; after simple statement"},
        {"let x := 1 if y", "parse error at 1:12: Expected ; after simple statement"},
        {"let {a b c} := x;",
         "parse error at 1:10: Expected '}' after declaration binding pattern"},
        {"let {a: } := x;", "parse error at 1:9: Expected name"},
        {"let {1} := x;", "parse error at 1:6: Expected unpacked binding in declaration"},
        {"let {\"k\" x} := d;", "parse error at 1:10: Expected ':' after declaration binding key"},
        {"let {a} = x;", "parse error at 1:9: Expected ':=' after declaration binding pattern"},
        {"let {a,\n a} := x;",
         "semantic error at 2:1: Duplicate unpacked binding 'a' in declaration"},
        {"from lib", "incomplete parse error at 1:9: Expected keyword 'import'"},
        {"from lib import if", "parse error at 1:17: Expected imported name"},
        {"from lib import a as 1", "parse error at 1:22: Expected alias name after as"},
        {"from lib import a,", "incomplete parse error at 1:19: Expected imported name"},
        {"async x;", "parse error at 1:7: Expected keyword 'function'"},
        {"import x", "parse error at 1:1: Expected expression"},
        {"let ^^ := 1", "parse error at 1:5: '^^' is reserved for the chain placeholder"},
        {"function (a) { }", "parse error at 1:10: Expected function name"},
        {"function f(a b c) { }", "parse error at 1:16: Expected ')' after parameter list"},
        {"function f a { }", "parse error at 1:12: Expected '('"},
        {"function f() -> { }", "parse error at 1:17: Expected return type after '->'"},
        {"class print { }", "parse error at 1:7: Expected class name"},
        {"class A extends { }", "parse error at 1:17: Expected base class name after extends"},
        {"class A with { }", "parse error at 1:14: Expected trait name"},
        {"class A with T extends B { }", "parse error at 1:16: Expected '{' to start class body"},
        {"class A { say 1 }", "parse error at 1:11: Unsupported class member"},
        {"class A {", "incomplete parse error at 1:10: Unsupported class member"},
        {"class A { static static method m; }",
         "parse error at 1:25: Duplicate static method modifier"},
        {"class A { async async method m; }",
         "parse error at 1:23: Duplicate async method modifier"},
        {"class A { async m() { } }", "parse error at 1:17: Expected keyword 'method'"},
        {"class A { method; }", "parse error at 1:17: Expected method name"},
        {"class A { let x with ; }", "parse error at 1:22: Expected accessor name"},
        {"let x but strong := 1",
         "parse error at 1:11: Unknown but modifier 'strong' in declaration; expected 'but weak'"},
        {"let x but", "incomplete parse error at 1:10: Unknown but modifier '<eof>' in "
                      "declaration; expected 'but weak'"},
        {"let x but /a+/i",
         "parse error at 1:11: Unknown but modifier '/a+/i' in declaration; expected 'but weak'"},
        {"let x but `t`", "parse error at 1:11: Unknown but modifier '<template>' in declaration; "
                          "expected 'but weak'"},
        // Any token whose text is weak will do, a binary string included.
        {"let x but 'w\\x65ak'",
         "VariableDeclaration(VariableDeclaration { line: 1, source_file: None, kind: \"let\", "
         "declared_type: None, name: \"x\", init: None, is_weak_storage: true, "
         "runtime_typecheck_required: None })"},
        {"class A { let x but soft }", "parse error at 1:21: Unknown but modifier 'soft' in field "
                                       "declaration; expected 'but weak'"},
        {"trait T { let x }", "parse error at 1:11: Unsupported trait member"},
        {"trait T { static method m() { } }", "parse error at 1:11: Unsupported trait member"},
        {"trait T { async static method m() { } }",
         "parse error at 1:24: static methods are not allowed here"},
        {"trait T { async async method m; }",
         "parse error at 1:23: Duplicate async method modifier"},
        {"trait T with U { }", "parse error at 1:9: Expected '{' to start trait body"},
        {"trait { }", "parse error at 1:7: Expected trait name"},
        {"for x in xs { }", "parse error at 1:5: Expected '(' after for"},
        {"for (let 1 in xs) { }", "parse error at 1:10: Expected loop variable"},
        {"for (let x of xs) { }", "parse error at 1:12: Expected keyword 'in'"},
        {"for (x in xs say x) { }", "parse error at 1:14: Expected ')' after for header"},
        {"for (x in xs) say x", "parse error at 1:15: Expected '{'"},
        {"while (x) { } else { }", "parse error at 1:15: Expected expression"},
        {"if a { }", "parse error at 1:4: Expected '('"},
        {"if (a b) { }", "parse error at 1:7: Expected ')' after expression"},
        {"try { }", "incomplete parse error at 1:8: Expected at least one catch block"},
        {"try { } catch (1) { }", "parse error at 1:16: Expected catch binding"},
        {"try { } catch (T e f) { }", "parse error at 1:20: Expected ')' after catch binding"},
        {"try { } catch (^^) { }",
         "parse error at 1:16: '^^' is reserved for the chain placeholder"},
        {"switch x { }", "parse error at 1:8: Expected '(' after switch"},
        {"switch (x : +) { }", "parse error at 1:13: Expected switch comparator operator"},
        {"switch (x y) { }", "parse error at 1:11: Expected ')' after switch header"},
        {"switch (x) case", "parse error at 1:12: Expected '{' before switch body"},
        {"switch (x) { say 1 }", "parse error at 1:14: Expected case or default in switch"},
        {"switch (x) { case 1 say 1 }", "parse error at 1:21: Expected ':' after case values"},
        {"switch (x) { default say 1 }", "parse error at 1:22: Expected ':' after default"},
        {"switch (x) {", "incomplete parse error at 1:13: Expected case or default in switch"},
    };
    // One source in this table is accepted and expects a tree. That needs no special handling,
    // because the helper returns the debug text or the error through the same string.
    for (const Case& c : cases)
        EXPECT_EQ(parse_program_text(c.source), c.expected) << c.source;
}

TEST(Parser, ExpressionErrors) {
    // Some checks come only after a whole construct has been read, and the error then points at
    // the next token. "a + b := 1" has 10 characters and is refused at 1:11, so it counts as
    // incomplete although no further input could make it valid. "(a + b)-- + 1" is refused at the
    // plus in column 11, which is a real token, so there it is a plain parse error. In "<< (a >>
    // 1) >>" the inner >> is still no shift: the parentheses do not lift the rule that >> closes
    // the set.
    const Case cases[] = {
        {"", "incomplete parse error at 1:1: Expected expression"},
        {"1 2", "parse error at 1:3: Unexpected token after expression"},
        {"(1", "incomplete parse error at 1:3: Expected ')' after expression"},
        {")", "parse error at 1:1: Expected expression"},
        {"a ? b c", "parse error at 1:7: Expected ':' in ternary expression"},
        {"a |> f <| b",
         "incomplete parse error at 1:12: Mixed chain directions require parentheses"},
        {"a <| f |> b",
         "incomplete parse error at 1:12: Mixed chain directions require parentheses"},
        {"<< 1 2 >>", "parse error at 1:6: Expected collection literal terminator"},
        {"<< (a >> 1) >>", "parse error at 1:7: Expected ')' after expression"},
        {"a + b := 1", "incomplete parse error at 1:11: invalid assignment target"},
        {"f(x) := 1", "incomplete parse error at 1:10: invalid assignment target"},
        {"o.m := 1", "incomplete parse error at 1:9: invalid assignment target"},
        {"c ? x : y := 1", "incomplete parse error at 1:15: invalid assignment target"},
        {"x += 1 but weak",
         "incomplete parse error at 1:16: but weak is only valid on ':=' assignments"},
        {"p @? \"k\" := v but weak",
         "incomplete parse error at 1:23: but weak is not valid on @? path assignments"},
        {"x := 1 but heavy",
         "parse error at 1:12: Unknown but modifier 'heavy' in assignment; expected 'but weak'"},
        {"++f()", "incomplete parse error at 1:6: invalid target for unary operator '++'"},
        {"++(a + b)", "incomplete parse error at 1:10: invalid target for unary operator '++'"},
        {"f()++", "incomplete parse error at 1:6: invalid target for unary operator '++'"},
        {"(a + b)-- + 1", "parse error at 1:11: invalid target for unary operator '--'"},
        {"⌊x", "incomplete parse error at 1:3: Expected grouped unary closer"},
        {"try { }", "incomplete parse error at 1:8: Expected at least one catch block"},
        {"await x", "parse error at 1:7: Expected '{'"},
        {"async x", "parse error at 1:7: Expected function or fn after async"},
        {"new C", "incomplete parse error at 1:6: Expected '(' after class name in new expression"},
        {"new C.1()", "parse error at 1:7: Expected member name after '.'"},
        {"new C{x(", "incomplete parse error at 1:9: Expected expression"},
        {"new C{x y}()", "parse error at 1:9: Expected '}' after dict access"},
        {"super", "incomplete parse error at 1:6: Expected '(' after super"},
        {"[1 2]", "parse error at 1:4: Expected ']' after array literal"},
        {"{1: 2}", "parse error at 1:2: Expected dict key"},
        {"{a 1}", "parse error at 1:4: Expected ':' after dict key"},
        {"{a: 1 b: 2}", "parse error at 1:7: Expected '}' after dict literal"},
        {"{(a: 1}", "parse error at 1:4: Expected ')' after dict key expression"},
        {"{{a 1}}", "parse error at 1:5: Expected ':' after pairlist key"},
        {"{{a: 1 b: 2}}", "parse error at 1:8: Expected '}' after pairlist literal"},
        {"{{a: 1}", "incomplete parse error at 1:8: Expected second '}' after pairlist literal"},
        {"d{1}", "parse error at 1:3: Expected dict access key"},
        {"fn x x", "incomplete parse error at 1:7: Expected '->' after lambda parameters"},
        {"function (a) -> { }", "parse error at 1:17: Expected return type after '->'"},
        {"a[1 2]", "parse error at 1:5: Expected ']' after index"},
        {"a[1:2 3]", "parse error at 1:7: Expected ']' after slice"},
        {"o.(name)", "incomplete parse error at 1:9: Expected '(' after dynamic member"},
        {"o.(name x)(1)", "parse error at 1:9: Expected ')' after dynamic member expression"},
        {"o.^^", "parse error at 1:3: '^^' is reserved for the chain placeholder"},
        {"f(1 2)", "parse error at 1:5: Expected ')' after arguments"},
        {"f(", "incomplete parse error at 1:3: Expected expression"},
        {"f(,)", "parse error at 1:4: Expected expression"},
        {"`${1 +}`", "semantic error at 1:1: invalid template interpolation"},
        {"`${1 2}`", "semantic error at 1:1: invalid template interpolation"},
    };
    // A failure inside a template's interpolation is reported as one semantic error for the
    // template. The inner parser's own message does not appear, which is why "1 +" and "1 2" give
    // the same text.
    for (const Case& c : cases)
        EXPECT_EQ(parse_expression_text(c.source), c.expected) << c.source;
}

// Most checks here parse an untidy source and its tidy twin and compare the two debug texts, so
// they state which spellings mean the same without spelling out a tree.
TEST(Parser, ShapesListsWithOddCommas) {
    // Lists with leading, repeated and trailing commas; named arguments
    // without a comma before them.
    EXPECT_EQ(parse_expression_text("[, 1,, 2,]"), parse_expression_text("[1, 2]"));
    // Extra commas are skipped only if an argument follows. "f(,)" stands in the error table
    // above, because after the comma the parser wants an expression and finds the parenthesis.
    EXPECT_EQ(parse_expression_text("f(, a,, b)"), parse_expression_text("f(a, b)"));
    // A missing comma is forgiven only before a named argument, where the name and its colon mark
    // the start. Two positional arguments without a comma, as in "f(1 2)", are an error.
    EXPECT_EQ(parse_expression_text("f(a b: 1)"), parse_expression_text("f(a, b: 1)"));
    // The trailing comma must not make the parser look for a third element when it is already at
    // the closing sign.
    EXPECT_EQ(parse_expression_text("<< 1, 2, >>"), parse_expression_text("<< 1, 2 >>"));
    // Parameter lists: stray and trailing commas, a variadic without a comma.
    EXPECT_EQ(parse_expression_text("fn (a,) -> 1"), parse_expression_text("fn (a) -> 1"));
    // A leading comma adds no empty parameter; the list still has the single parameter a.
    EXPECT_EQ(parse_expression_text("fn (,a) -> 1"), parse_expression_text("fn (a) -> 1"));
    // The three dots are enough to start a new parameter, so the comma before a variadic one can
    // be left out.
    EXPECT_EQ(parse_expression_text("fn (a ...rest) -> 1"),
              parse_expression_text("fn (a, ...rest) -> 1"));
    // Between two plain names the missing comma changes the meaning: "a b" is one parameter b with
    // the declared type a, not two parameters. This is why the error table has "function f(a b c)"
    // failing at c and not at b.
    EXPECT_NE(
        parse_expression_text("fn (a b) -> 1").find("declared_type: Some(\"a\"), name: \"b\""),
        std::string::npos);
    // Statements need no separator before "}" and any number of ";".
    EXPECT_EQ(parse_program_text(";;{ say 1 };;"), parse_program_text("{ say 1; }"));
    // A return without a value has to stop before a semicolon, a closing brace or a postfix
    // condition. In "return if done" the "if" must not be read as the start of the value, which
    // would leave no bare return in the tree.
    for (const char* bare : {"return;", "{ return }", "return if done;", "return unless ok;"})
        EXPECT_NE(parse_program_text(bare).find("argument: None"), std::string::npos) << bare;
    // A later default replaces an earlier one; an empty case consequent.
    std::string two_defaults = parse_program_text("switch (x) { default: a(); default: b() }");
    // The quoted name "a" could come only from the call in the first default, as the other names
    // in this source are x and b. Its absence shows that the first default was dropped and not
    // merged with the second.
    EXPECT_EQ(two_defaults.find("\"a\""), std::string::npos);
    // The first case ends directly at the next "case". It keeps an empty list of its own and does
    // not take over the statements of the case below it.
    EXPECT_NE(parse_program_text("switch (x) { case 1: case 2: say 2; }").find("consequent: []"),
              std::string::npos);
    // A case value that starts like a comparator takes it as its comparator.
    EXPECT_NE(
        parse_program_text("switch (x) { case ~ /a/: say 1 }").find("operators: [Some(\"~\")]"),
        std::string::npos);
}

// The expected lines come from counting line breaks in the sources, so a change to those strings
// shifts the numbers in the checks.
TEST(Parser, PositionsAndSourceFiles) {
    // Lines: the program notes its first token's line; nodes take the line
    // of their first token; an interpolation keeps the enclosing file's lines.
    auto program = parse_program_with_compile_options_and_source_file("\n\n  say ```a\n${\n x }```",
                                                                      CompileOptions{}, "lib/util");
    // The checks below read the program through value(), so the test has to stop here if the parse
    // failed.
    ASSERT_FALSE(program.is_error());
    EXPECT_EQ(program.value()->line, 3u);
    EXPECT_EQ(program.value()->source_file, "lib/util");
    std::string text = ast::debug_text(program.value()->statements[0]);
    EXPECT_NE(text.find("Identifier { line: 5, source_file: Some(\"lib/util\"), name: \"x\""),
              std::string::npos)
        << text;
    // An empty text gives no statements; its line is the end of input's.
    auto empty =
        parse_program_with_compile_options_and_source_file("\n;;", CompileOptions{}, std::nullopt);
    // Lone semicolons are separators and leave no empty statement behind.
    EXPECT_TRUE(empty.value()->statements.empty());
    EXPECT_EQ(empty.value()->line, 2u);
    // Errors carry the file name; template failures point at their line.
    EXPECT_EQ(parse_program_text("x := $", "main"),
              "lex error at main:1:6: unexpected character '$'");
    // The second line holds "(1", so the missing parenthesis is noticed at column 3, just past the
    // end of the input. The file name stands before the line and column.
    EXPECT_EQ(parse_program_text("say 1;\n(1", "a.tvx"),
              "incomplete parse error at a.tvx:2:3: Expected ')' after expression");
    // The template begins in column 5, but the error says 4:1. A semantic error in these tests
    // carries only the line that matters, and its column reads 1.
    EXPECT_EQ(parse_program_text("\n\n\nsay `ok ${1 +}`", "t"),
              "semantic error at t:4:1: invalid template interpolation");
    // The second "a" stands in column 9, and the report is again 1:1 for the same reason.
    EXPECT_EQ(parse_program_text("let {a, a} := x", "t"),
              "semantic error at t:1:1: Duplicate unpacked binding 'a' in declaration");
}

// Input this deep could use up the call stack if nothing bounded the recursion. The parser
// therefore counts levels and gives an ordinary error past its limit, and the checks cover far too
// deep input, the exact boundary and a tree just within the limit.
TEST(Parser, DeepNestingFailsCleanly) {
    // Writes the opening part depth times, then the inner text once, then the closing part depth
    // times. nested("(", "x", ")", 2) gives "((x))". An empty closing part builds a prefix chain,
    // such as repeated minus signs or a long run of "else if".
    auto nested = [](std::string open, std::string inner, std::string close, int depth) {
        std::string text;
        for (int i = 0; i < depth; ++i)
            text += open;
        text += inner;
        for (int i = 0; i < depth; ++i)
            text += close;
        return text;
    };
    // This is the wording without its position, since the reported place differs from one kind of
    // nesting to the next.
    const std::string too_deep = "nesting is deeper than 1000 levels";
    // Each source repeats a different construct that contains itself: parentheses, blocks, arrays,
    // calls, prefix operators, templates and else branches. A construct that went round the level
    // count would show up here as a crash or as an accepted program.
    for (const std::string& source :
         {nested("(", "x", ")", 100000), nested("{", "", "}", 100000), nested("[", "", "]", 100000),
          nested("f(", "", ")", 100000), nested("-", "x", "", 100000),
          nested("`${", "1", "}`", 100000), nested("if (x) {} else ", "{}", "", 100000)}) {
        std::string result = parse_program_text(source);
        // Only the presence of an error is checked, not its text. The message is cut to 200
        // characters because a source wrongly accepted would give an enormous debug text.
        EXPECT_TRUE(result.find("error") != std::string::npos) << result.substr(0, 200);
    }
    // No brackets are nested here, yet the tree is just as deep: addition groups from the left, so
    // each further " + 1" puts the whole chain so far under a new node. Code that walks the tree
    // would recurse 100000 levels, so the limit has to hold for the height of operator chains as
    // well.
    std::string chain = "1";
    for (int i = 0; i < 100000; ++i)
        chain += " + 1";
    // The full message is compared, and its position is the start of the chain, not the operator
    // that went over the limit.
    EXPECT_EQ(parse_program_text(chain), "parse error at 1:1: " + too_deep);
    // The first 30 characters are exactly "parse error at 1:1000: nesting", enough to pin the
    // position and the kind of error. Column 1000 is the thousandth parenthesis, so parsing stops
    // there and does not read the remaining 99000.
    EXPECT_EQ(parse_program_text(nested("(", "x", ")", 100000)).substr(0, 30),
              "parse error at 1:1000: nesting");
    // Templates inside interpolations count like any other nesting: as deep
    // as parentheses may go they parse, one level more is the limit's own
    // error, never an "invalid template interpolation".
    EXPECT_EQ(parse_program_text(nested("(", "1", ")", 999)).substr(0, 30),
              "parse error at 1:1000: nesting");
    // 998 levels are the last depth that passes. With 999 parentheses the check above already
    // fails at column 1000, which is where the inner "1" stands, so the innermost expression takes
    // up a level too.
    EXPECT_EQ(parse_program_text(nested("`${", "1", "}`", 998)).find("error"), std::string::npos);
    // One template more gives the same limit error, with the position of the outermost template.
    // Comparing the full text makes sure that it was not replaced on the way out through the
    // enclosing interpolations.
    EXPECT_EQ(parse_program_text(nested("`${", "1", "}`", 999)), "parse error at 1:1: " + too_deep);
    // Nesting within the limit parses, and every later walk survives it.
    std::string deep = nested("[", "1", "]", 900);
    // The source has 900 arrays inside one another, which is below the limit but deep enough to
    // show recursion that costs too much stack per level.
    auto program =
        parse_program_with_compile_options_and_source_file(deep, CompileOptions{}, std::nullopt);
    ASSERT_FALSE(program.is_error()) << program.error().display();
    // The copy's nodes are allocated in this arena, so it is declared before the copy and lives to
    // the end of the test.
    Arena copy_arena;
    // Cloning goes down through all 900 levels, and producing the debug text then does the same
    // for each of the two trees.
    ast::Stmt* copy = ast::clone(copy_arena, program.value()->statements[0]);
    // Equal texts show that the copy is complete down to the innermost number, not cut off at some
    // depth.
    EXPECT_EQ(ast::debug_text(copy), ast::debug_text(program.value()->statements[0]));
}

// A copy shares nothing: rewriting it leaves the original as it was.
TEST(Parser, CloneIsDeep) {
    // The source puts a class, a method, a block, a declaration, an array and a template inside
    // one another. The copier has to follow each of these links, since a link copied only as a
    // pointer would still lead into the original tree.
    auto program = parse_program_with_compile_options_and_source_file(
        "class A { method m() { let x := [1, `a${b}`] } }", CompileOptions{}, std::nullopt);
    ASSERT_FALSE(program.is_error());
    ast::Stmt* original = program.value()->statements[0];
    // The text is a snapshot in a string of its own, so it still shows the first state after the
    // nodes are edited or gone.
    std::string before = ast::debug_text(original);
    // The copy gets an arena separate from the program's storage, so that the program can be
    // dropped later without taking the copy along.
    auto arena = std::make_unique<Arena>();
    // The cast is unchecked. It is right only because the source's first statement is a class
    // declaration and a clone has the same node type as its original.
    auto* copy = static_cast<ast::ClassDeclaration*>(ast::clone(*arena, original));
    EXPECT_EQ(ast::debug_text(copy), before);
    // A method body is parsed with this flag true, so setting it to false makes a difference that
    // the debug text shows.
    copy->body[0].method->body->needs_lexical_scope = false;
    // The path depends on the source: the first class member is the method m, and the first
    // statement of its body is the declaration of x. A change to the source has to keep this shape
    // or adapt the casts.
    auto* declaration =
        static_cast<ast::VariableDeclaration*>(copy->body[0].method->body->statements[0]);
    // The parser leaves this field at None, so the new value shows in the debug text. This second
    // edit lies one level further down than the first and tests a node reached through a statement
    // list.
    declaration->runtime_typecheck_required = true;
    // If the copy had shared either edited node, the original's text would differ from the
    // snapshot now.
    EXPECT_EQ(ast::debug_text(original), before);
    // A new snapshot is needed because the copy no longer matches the first one after the two
    // edits.
    std::string copied = ast::debug_text(copy);
    // From here on the pointer named original is dangling, so what follows may use only the copy
    // and the saved strings.
    program.value().reset(); // dropping the original leaves the copy intact
    // Reading the whole copy again touches every node and string that the debug text shows, so any
    // of them still kept in the dropped program could surface here.
    EXPECT_EQ(ast::debug_text(copy), copied);
}

// Each case value carries the operation it is tested with: the operator
// written before it, else the switch's comparator, else "=". A copy keeps
// them.
TEST(Parser, SwitchComparatorsResolveToTheirOperation) {
    using enum BinaryOp;
    // The comparison belongs to the switch as a whole, and per_value has one entry for each value
    // of its single case, in source order.
    struct ComparatorCase {
        const char* source;
        BinaryOp comparison;
        std::vector<BinaryOp> per_value;
    };
    // In the second source the switch names eqi, so the bare 1 is compared with TextEqualFold,
    // while == 2, ≡ 3 and in 4 keep the operators written before them. The first source names no
    // comparator, and its bare 1 falls back to NumericEqual. Different spellings may stand for one
    // operation: == and ≡ both give StrictEqual, <=> and ≷ both give Compare, and "divides" and ∣
    // both give Divides.
    const ComparatorCase cases[] = {
        {"switch (x) { case 1, > 2, <= 3: }", NumericEqual, {NumericEqual, Greater, LessEqual}},
        {"switch (x : eqi) { case 1, == 2, ≡ 3, in 4: }",
         TextEqualFold,
         {TextEqualFold, StrictEqual, StrictEqual, In}},
        {"switch (x : <=>) { case 1, ≷ 2, divides 3, ∣ 4: }",
         Compare,
         {Compare, Compare, Divides, Divides}},
        {"switch (x : !=) { case 1, subsetof 2, can 3: }",
         StrictNotEqual,
         {StrictNotEqual, SubsetOf, Can}},
    };
    for (const ComparatorCase& c : cases) {
        // The program comes straight from the parser, so the operations checked below have been
        // resolved during parsing, with no later pass involved.
        auto program = parse_program_with_compile_options_and_source_file(
            c.source, CompileOptions{}, std::nullopt);
        ASSERT_FALSE(program.is_error()) << c.source;
        // The cast relies on each source being a single switch statement.
        auto* statement = static_cast<ast::SwitchStatement*>(program.value()->statements[0]);
        auto arena = std::make_unique<Arena>();
        // The copy is made while the program is alive, and both trees stay valid to the end of
        // this round of the loop, where the arena and the program are released.
        auto* copy = static_cast<ast::SwitchStatement*>(ast::clone(*arena, statement));
        // The same checks run on the parsed statement and on its copy. A copier that carried over
        // the spelling but forgot the resolved operation would pass the first round and fail the
        // second.
        for (const ast::SwitchStatement* s : {statement, copy}) {
            EXPECT_EQ(s->comparison, c.comparison) << c.source;
            // This has to be an assertion that stops the test, because the next check reads the
            // first case and would go out of bounds on an empty list.
            ASSERT_EQ(s->cases.size(), 1u) << c.source;
            // The operations are copied into a vector so that they can be compared with per_value
            // in one step, which checks their number, their order and each entry together.
            EXPECT_EQ(std::vector<BinaryOp>(s->cases[0].comparisons.begin(),
                                            s->cases[0].comparisons.end()),
                      c.per_value)
                << c.source;
        }
    }
}

// Canonicalisation writes one spelling per spelling written, from the one
// table of operators; spellings of no operator of that kind stay.
TEST(Parser, OperatorSpellingsHaveOneCanonicalForm) {
    // Canonical spelling and operation are separate matters. "divides" and ∣ resolve to the same
    // operation in the switch test above, yet each keeps its own spelling here. A symbol is not
    // canonical just for being a symbol either: ≷ becomes ≶. The last entry, "+=", is an
    // assignment operator, and the binary lookup returns it as it was given.
    const std::pair<std::string_view, std::string_view> binary[] = {
        {"*", "×"},     {"==", "≡"}, {"!=", "≢"},
        {"≷", "≶"},     {"in", "∈"}, {"\\", "∖"},
        {"and?", "⋀?"}, {"|>", "▷"}, {"divides", "divides"},
        {"∣", "∣"},     {"=", "="},  {"eqi", "eqi"},
        {"+=", "+="},
    };
    for (auto [written, canonical] : binary)
        EXPECT_EQ(canonical_binary_spelling(written), canonical) << written;
    // The same text can have another canonical form as a unary operator. The backslash becomes ∖
    // when binary but stays a backslash here, and "*" is left alone because it is no unary
    // operator. Words and signs for negation are not merged: "not" becomes ¬, while "!" stays.
    const std::pair<std::string_view, std::string_view> unary[] = {
        {"not", "¬"}, {"!", "!"}, {"sqrt", "√"}, {"\\", "\\"}, {"-", "-"}, {"*", "*"},
    };
    for (auto [written, canonical] : unary)
        EXPECT_EQ(canonical_unary_spelling(written), canonical) << written;
    // Assignment operators are looked up with their equals sign. "*=" becomes "×=", but a bare "*"
    // is returned unchanged, although the binary lookup would turn it into ×. A caller therefore
    // has to choose the function that fits the kind of node.
    const std::pair<std::string_view, std::string_view> assignment[] = {
        {"*=", "×="}, {"/=", "÷="}, {":=", ":="}, {"?:=", "?:="}, {"*", "*"},
    };
    for (auto [written, canonical] : assignment)
        EXPECT_EQ(canonical_assign_spelling(written), canonical) << written;
}

} // namespace
} // namespace tevo
