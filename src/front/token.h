#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

namespace tevo {

enum class TokenKind : uint8_t {
    Keyword,
    Identifier,
    Number,
    String,
    BinaryString,
    Regex,
    Template,
    Operator,
    Punct,
    Eof,
};

std::string_view token_kind_name(TokenKind kind);

namespace token {

// One piece of a template or of an interpolating regular expression.
struct TemplatePart {
    enum class Kind : uint8_t { Text, Interpolation };
    Kind kind;
    uint32_t line; // first character of a Text piece; the "${" of an Interpolation
    std::string text;

    bool operator==(const TemplatePart&) const = default;
};

} // namespace token

// The pieces that only template and regular-expression tokens carry.
struct LiteralParts {
    std::vector<token::TemplatePart> parts;
    std::string flags; // regular expressions only
};

// One token. Its text is a view: into the source text where the token's
// text is spelled there, otherwise into storage owned by its TokenList.
struct Token {
    static constexpr uint32_t kNoLiteral = UINT32_MAX;

    // Keyword, Identifier, Number, String, Operator and Punct: the text;
    // BinaryString: the bytes; Regex: the pattern as written.
    std::string_view text;
    TokenKind kind = TokenKind::Eof;
    uint32_t line = 1;
    uint32_t column = 1;
    uint32_t literal = kNoLiteral; // Template and Regex: index into TokenList::literals

    bool is(TokenKind k, std::string_view t) const { return kind == k && text == t; }
    bool is_keyword(std::string_view t) const { return is(TokenKind::Keyword, t); }
    bool is_operator(std::string_view t) const { return is(TokenKind::Operator, t); }
    bool is_punct(char c) const { return kind == TokenKind::Punct && text[0] == c; }
};

// The lexer's output. Token texts may point into the source text, which
// must therefore outlive the list.
struct TokenList {
    std::vector<Token> tokens;
    std::vector<LiteralParts> literals;
    std::deque<std::string> owned_texts; // a deque never moves what it holds

    const std::vector<token::TemplatePart>& parts(const Token& token) const;
    std::string_view flags(const Token& token) const;
};

} // namespace tevo
