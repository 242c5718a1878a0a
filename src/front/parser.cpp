// The parser core: the token cursor, checks and errors, the program loop
// and blocks.

#include "front/parser.h"

#include "common/utf8.h"
#include "front/limits.h"

#include <fmt/format.h>

namespace tevo {

using namespace ast;

// Returns an owned string because some kinds have no ready text to view: a regex is put back
// together from its body and its flags, which are kept in the list, so `list` must be the one
// holding `token`.
std::string token_text(const TokenList& list, const Token& token) {
    switch (token.kind) {
    // Raw bytes need not be valid UTF-8; the lossy round trip makes them fit for a message.
    case TokenKind::BinaryString: return utf8::encode(utf8::decode_lossy(token.text));
    case TokenKind::Regex: return fmt::format("/{}/{}", token.text, list.flags(token));
    case TokenKind::Template: return "<template>";
    case TokenKind::Eof: return "<eof>";
    default: return std::string(token.text);
    }
}

// The cursor moves only on a match, so after false the caller can try another alternative at the
// same token.
bool Parser::match_punct(char c) {
    if (!check_punct(c))
        return false;
    advance();
    return true;
}

bool Parser::match_keyword(std::string_view word) {
    if (!check_keyword(word))
        return false;
    advance();
    return true;
}

// A failed expectation consumes nothing, so the error carries the position of the offending token.
Result<void> Parser::expect_punct(char c, std::string_view message) {
    if (!match_punct(c))
        return error_current(std::string(message));
    return {};
}

Result<void> Parser::expect_keyword(std::string_view word) {
    if (!match_keyword(word))
        return error_current(fmt::format("Expected keyword '{}'", word));
    return {};
}

Result<void> Parser::expect_operator(std::string_view text, std::string_view message) {
    if (!check_operator(text))
        return error_current(std::string(message));
    advance();
    return {};
}

// Keywords are accepted as names too; use expect_identifier() where they must be refused.
Result<Symbol> Parser::expect_name(std::string_view message) {
    const Token& token = current();
    if (token.kind == TokenKind::Identifier && token.text == "^^")
        return error_current("'^^' is reserved for the chain placeholder");
    if (token.kind != TokenKind::Identifier && token.kind != TokenKind::Keyword)
        return error_current(std::string(message));
    // `token` refers into the token list, not to the cursor, so it still names the consumed token
    // after this.
    advance();
    return Symbol::intern(token.text);
}

// Rules out keywords, then delegates so that "^^" is still refused.
Result<Symbol> Parser::expect_identifier(std::string_view message) {
    if (current().kind != TokenKind::Identifier)
        return error_current(std::string(message));
    return expect_name(message);
}

void Parser::consume_commas() {
    while (match_punct(','))
        ;
}

// An error at the end of input gets its own kind, so a caller can tell text that stops too early
// from text that is wrong.
TevoCoreError Parser::error_current(std::string message) const {
    auto kind = at_eof() ? TevoCoreError::Kind::IncompleteParse : TevoCoreError::Kind::Parse;
    std::optional<std::string_view> file;
    if (m_source_file)
        file = m_source_file.view();
    return TevoCoreError::positioned(kind, std::move(message), current().line, current().column)
        .with_source_file(file);
}

// A refused level is not counted. Create the NestingScope only after this succeeds, or its
// destructor gives back a level that was never taken.
Result<void> Parser::enter_nesting() {
    if (m_depth >= kMaxNestingDepth) {
        m_went_too_deep = true;
        return error_current(std::string(kNestingTooDeep));
    }
    ++m_depth;
    return {};
}

Result<List<Stmt*>> Parser::parse_program(uint32_t& first_line) {
    first_line = current_line();
    std::vector<Stmt*> statements;
    for (;;) {
        while (match_punct(';'))
            ;
        if (at_eof())
            break;
        statements.push_back(TRY(parse_statement()));
    }
    return finish(statements);
}

// Semicolons are skipped before the closing brace is tested, so "{;;}" is an empty block. The node
// takes the line of the opening brace.
Result<BlockStatement*> Parser::parse_block_statement() {
    uint32_t line = current_line();
    TRY(expect_punct('{', "Expected '{'"));
    std::vector<Stmt*> statements;
    for (;;) {
        while (match_punct(';'))
            ;
        if (match_punct('}'))
            break;
        statements.push_back(TRY(parse_statement()));
    }
    auto* block = make<BlockStatement>(line);
    block->statements = finish(statements);
    return block;
}

// Consumes no tokens; the caller supplies the line.
Result<BlockStatement*> Parser::empty_block(uint32_t line) {
    return make<BlockStatement>(line);
}

} // namespace tevo
