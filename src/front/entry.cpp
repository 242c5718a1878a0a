/*
 * Runs the lexer, the parser and the height check in that order over a source text and returns the
 * tree, for a whole program or for a single expression. Each stage starts only when the one before
 * it succeeded, and an error from any of them leaves through `attach`, which adds the source file.
 */
#include "front/entry.h"

#include "front/lexer.h"
#include "front/parser.h"
#include "front/tree_height.h"

namespace tevo {

namespace {

Symbol file_symbol(std::optional<std::string_view> source_file) {
    return source_file ? Symbol::intern(*source_file) : Symbol();
}

} // namespace

Result<ProgramRef> parse_program_with_source_file(std::string_view source,
                                                  std::optional<std::string_view> source_file) {
    auto attach = [&](TevoCoreError error) {
        return std::move(error).with_source_file(source_file);
    };
    // Made before parsing because the parser is given its arena and file symbol; an early return
    // lets go of it.
    auto program = std::make_shared<ast::Program>();
    program->source_file = file_symbol(source_file);

    Result<TokenList> tokens = lex(source);
    if (tokens.is_error())
        return attach(tokens.release_error());
    Parser parser(tokens.value(), program->arena, program->source_file);
    Result<ast::List<ast::Stmt*>> statements = parser.parse_program(program->line);
    if (statements.is_error())
        return attach(statements.release_error());
    program->statements = statements.release_value();
    if (Result<void> height = check_tree_height(program->statements); height.is_error())
        return attach(height.release_error());
    return program;
}

Result<ParsedExpression>
parse_expression_with_source_file(std::string_view source,
                                  std::optional<std::string_view> source_file) {
    auto attach = [&](TevoCoreError error) {
        return std::move(error).with_source_file(source_file);
    };
    // A `Program` that serves only as the owner of the arena: its statement list is left as
    // constructed.
    auto holder = std::make_shared<ast::Program>();
    holder->source_file = file_symbol(source_file);
    Result<TokenList> tokens = lex(source);
    if (tokens.is_error())
        return attach(tokens.release_error());
    Parser parser(tokens.value(), holder->arena, holder->source_file);
    Result<ast::Expr*> expression = parser.parse_expression_root();
    if (expression.is_error())
        return attach(expression.release_error());
    if (Result<void> height = check_tree_height(expression.value()); height.is_error())
        return attach(height.release_error());
    // The pointer leads into the holder's arena, so the two travel together; dropping the holder
    // leaves the expression dangling.
    return ParsedExpression{std::move(holder), expression.release_value()};
}

} // namespace tevo
