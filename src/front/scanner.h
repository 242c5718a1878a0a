#pragma once

// The lexer's internal scanner, shared by the main loop (lexer.cpp) and the
// literal scanners (lexer_literals.cpp). It reads UTF-8 in place: positions
// are byte indexes, while columns count characters.

#include "common/result.h"
#include "front/token.h"

#include <string>
#include <string_view>
#include <vector>

namespace tevo::lexing {

struct Cursor {
    size_t index; // byte index into the source
    uint32_t line;
    uint32_t column;
};

class Scanner {
public:
    Scanner(std::string_view source, uint32_t first_line)
        : m_source(source), m_first_line(first_line) {}

    Result<TokenList> run();

private:
    bool at_end(const Cursor& c, size_t offset = 0) const {
        return c.index + offset >= m_source.size();
    }
    // The byte `offset` bytes after the cursor, or 0 past the end. Callers
    // look ahead by bytes only past ASCII characters, where a byte is a
    // character.
    unsigned char byte(const Cursor& c, size_t offset = 0) const {
        return at_end(c, offset) ? 0 : static_cast<unsigned char>(m_source[c.index + offset]);
    }
    // The length in bytes of the character at `index` (1 for a stray byte).
    size_t char_length(size_t index) const;
    // The character at `index`; U+FFFD for a stray byte, 0 past the end.
    char32_t char_at(size_t index) const;
    char32_t peek(const Cursor& c) const { return char_at(c.index); }
    std::string_view char_text(const Cursor& c) const {
        return m_source.substr(c.index, char_length(c.index));
    }

    // Moves past one character; only a line feed starts a new line.
    void advance(Cursor& c) const {
        auto b = static_cast<unsigned char>(m_source[c.index]);
        if (b < 0x80) {
            ++c.index;
            if (b == '\n') {
                ++c.line;
                c.column = 1;
            } else {
                ++c.column;
            }
        } else {
            c.index += char_length(c.index);
            ++c.column;
        }
    }
    void advance(Cursor& c, size_t count) const {
        while (count-- > 0)
            advance(c);
    }

    static TevoCoreError error_at(std::string message, uint32_t line, uint32_t column) {
        return TevoCoreError::lex(std::move(message), line, column);
    }

    Token& push(TokenKind kind, const Cursor& at, std::string_view text);
    std::string_view own(std::string text) {
        return m_list.owned_texts.emplace_back(std::move(text));
    }
    std::string_view source_between(const Cursor& from, const Cursor& to) const {
        return m_source.substr(from.index, to.index - from.index);
    }

    // Main loop pieces (lexer.cpp).
    void skip_documentation_block(Cursor& c) const;
    void skip_block_comment(Cursor& c) const;
    void skip_line_comment(Cursor& c) const;
    bool slash_divides() const;
    bool lex_operator(Cursor& c);
    void take_value_preserving_mark(Cursor& c, Token& token) const;
    void lex_identifier(Cursor& c);
    void lex_number(Cursor& c);

    // Literal scanners (lexer_literals.cpp).
    Result<void> lex_quoted(Cursor& c, bool binary);
    Result<std::string_view> lex_triple_quoted(Cursor& c, char quote, std::string_view message);
    Result<std::vector<token::TemplatePart>> lex_template(Cursor& c, int depth);
    Result<void> scan_template(Cursor& c, int depth, std::vector<token::TemplatePart>* kept);
    Result<std::string_view> lex_template_interpolation(Cursor& c, uint32_t open_line,
                                                        uint32_t open_column, int depth);
    Result<void> lex_regex(Cursor& c);
    Result<void> decode_text_escape(Cursor& c, uint32_t line, std::string_view kind_word,
                                    std::string& out) const;
    Result<void> decode_binary_escape(Cursor& c, uint32_t line, std::string& out) const;
    Result<char32_t> read_hex_escape(Cursor& c, int digits, std::string_view escape_name,
                                     uint32_t line, uint32_t column) const;

    std::string_view m_source;
    uint32_t m_first_line;
    TokenList m_list;
};

// The decimal text of a prefixed integer literal's digits in `base`.
std::string prefixed_integer_text(std::string_view digits, int base);

} // namespace tevo::lexing
