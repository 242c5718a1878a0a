// Scanners for string, binary-string, template and regular-expression
// literals, called by the lexer's main loop.

#include "common/ascii.h"
#include "common/utf8.h"
#include "front/limits.h"
#include "front/scanner.h"

#include <fmt/format.h>

namespace tevo::lexing {

namespace {

bool is_ascii_letter(unsigned char c) {
    return (c | 0x20) >= 'a' && (c | 0x20) <= 'z';
}

// The characters that escape to themselves.
bool is_self_escape(unsigned char c) {
    return c == '"' || c == '$' || c == '\'' || c == '/' || c == '\\' || c == '`';
}

// A Text piece being collected; it remembers the line of its first character.
struct TextPiece {
    std::string text;
    uint32_t line = 0;

    void begin_at(uint32_t at_line) {
        if (text.empty())
            line = at_line;
    }
    void flush_into(std::vector<token::TemplatePart>& parts) {
        if (!text.empty())
            parts.push_back({token::TemplatePart::Kind::Text, line, std::move(text)});
        text.clear();
    }
};

} // namespace

Result<char32_t> Scanner::read_hex_escape(Cursor& c, int digits, std::string_view escape_name,
                                          uint32_t line, uint32_t column) const {
    char32_t value = 0;
    for (int i = 0; i < digits; ++i) {
        int digit = at_end(c, i) ? -1 : ascii::hex_digit_value(static_cast<char>(byte(c, i)));
        if (digit < 0)
            return error_at(fmt::format("invalid {} escape", escape_name), line, column);
        value = value * 16 + static_cast<char32_t>(digit);
    }
    advance(c, digits);
    return value;
}

// `c` stands on the character after the backslash; errors point there.
Result<void> Scanner::decode_text_escape(Cursor& c, uint32_t line, std::string_view kind_word,
                                         std::string& out) const {
    uint32_t column = c.column;
    if (at_end(c))
        return error_at(fmt::format("unterminated {} escape", kind_word), line, column);
    unsigned char ch = byte(c);
    advance(c);
    switch (ch) {
    case 'n': out.push_back('\n'); return {};
    case 'r': out.push_back('\r'); return {};
    case 't': out.push_back('\t'); return {};
    case 'x': utf8::append(out, TRY(read_hex_escape(c, 2, "\\x", line, column))); return {};
    case 'u': {
        char32_t value = TRY(read_hex_escape(c, 4, "\\u", line, column));
        if (value >= 0xD800 && value <= 0xDFFF)
            return error_at("invalid Unicode escape", line, column);
        utf8::append(out, value);
        return {};
    }
    default:
        if (!is_self_escape(ch))
            return error_at(fmt::format("invalid {} escape", kind_word), line, column);
        out.push_back(static_cast<char>(ch));
        return {};
    }
}

// As text escapes, but every escape is exactly one byte.
Result<void> Scanner::decode_binary_escape(Cursor& c, uint32_t line, std::string& out) const {
    uint32_t column = c.column;
    if (at_end(c))
        return error_at("unterminated binary string escape", line, column);
    unsigned char ch = byte(c);
    advance(c);
    switch (ch) {
    case 'n': out.push_back('\n'); return {};
    case 'r': out.push_back('\r'); return {};
    case 't': out.push_back('\t'); return {};
    case 'x':
        out.push_back(static_cast<char>(TRY(read_hex_escape(c, 2, "\\x", line, column))));
        return {};
    case 'u': return error_at("Unicode escapes are not supported in binary strings", line, column);
    default:
        if (!is_self_escape(ch))
            return error_at("invalid binary string escape", line, column);
        out.push_back(static_cast<char>(ch));
        return {};
    }
}

// Raw text up to the first run of three `quote` characters.
Result<std::string_view> Scanner::lex_triple_quoted(Cursor& c, char quote,
                                                    std::string_view message) {
    Cursor open = c;
    advance(c, 3);
    Cursor content = c;
    while (!at_end(c)) {
        if (byte(c) == quote && byte(c, 1) == quote && byte(c, 2) == quote) {
            std::string_view text = source_between(content, c);
            advance(c, 3);
            return text;
        }
        advance(c);
    }
    return error_at(std::string(message), open.line, open.column);
}

// A double-quoted text string or a single-quoted binary string, in its
// one-line escaped form or its triple-quoted raw form. The bytes of a
// binary string are the UTF-8 of its characters, one byte per escape.
Result<void> Scanner::lex_quoted(Cursor& c, bool binary) {
    Cursor open = c;
    const char quote = binary ? '\'' : '"';
    const TokenKind kind = binary ? TokenKind::BinaryString : TokenKind::String;
    if (byte(c, 1) == quote && byte(c, 2) == quote) {
        std::string_view text =
            TRY(lex_triple_quoted(c, quote,
                                  binary ? "unterminated triple-quoted binary string literal"
                                         : "unterminated triple-quoted string literal"));
        push(kind, open, text);
        return {};
    }
    const char* unterminated =
        binary ? "unterminated binary string literal" : "unterminated string literal";
    advance(c);
    Cursor content = c;
    std::string decoded;
    bool escaped = false;
    Cursor run = c; // start of the characters not yet copied into `decoded`
    for (;;) {
        if (at_end(c))
            return error_at(unterminated, open.line, open.column);
        unsigned char ch = byte(c);
        if (ch == quote)
            break;
        if (ch == '\n')
            return error_at(unterminated, c.line, c.column);
        if (ch != '\\') {
            advance(c);
            continue;
        }
        decoded.append(source_between(run, c));
        escaped = true;
        advance(c);
        if (binary)
            TRY(decode_binary_escape(c, c.line, decoded));
        else
            TRY(decode_text_escape(c, c.line, "string", decoded));
        run = c;
    }
    std::string_view text = source_between(content, c);
    if (escaped) {
        decoded.append(source_between(run, c));
        text = own(std::move(decoded));
    }
    advance(c);
    push(kind, open, text);
    return {};
}

// `c` stands on the opening backtick; `depth` counts enclosing templates.
Result<std::vector<token::TemplatePart>> Scanner::lex_template(Cursor& c, int depth) {
    std::vector<token::TemplatePart> parts;
    TRY(scan_template(c, depth, &parts));
    return parts;
}

// With `kept` null the template is checked and passed over, keeping
// nothing: one inside an interpolation is lexed again when the
// interpolation's source is parsed, and copying the sources nested in it
// at every level on the way would cost the cube of the nesting depth.
Result<void> Scanner::scan_template(Cursor& c, int depth, std::vector<token::TemplatePart>* kept) {
    Cursor open = c;
    if (depth >= kMaxNestingDepth)
        return error_at("template literals nested too deeply", open.line, open.column);
    bool triple = byte(c, 1) == '`' && byte(c, 2) == '`';
    advance(c, triple ? 3 : 1);
    std::vector<token::TemplatePart> passed_over;
    std::vector<token::TemplatePart>& parts = kept ? *kept : passed_over;
    TextPiece piece;
    for (;;) {
        if (at_end(c)) {
            return error_at(triple ? "unterminated triple-backtick template literal"
                                   : "unterminated template literal",
                            open.line, open.column);
        }
        unsigned char ch = byte(c);
        if (ch == '`' && (!triple || (byte(c, 1) == '`' && byte(c, 2) == '`'))) {
            advance(c, triple ? 3 : 1);
            break;
        }
        if (ch == '$' && byte(c, 1) == '{') {
            piece.flush_into(parts);
            uint32_t line = c.line;
            advance(c, 2);
            std::string_view source = TRY(lex_template_interpolation(c, line, c.column, depth));
            if (kept)
                parts.push_back(
                    {token::TemplatePart::Kind::Interpolation, line, std::string(source)});
            continue;
        }
        if (!triple && ch == '\n')
            return error_at("unterminated template literal", c.line, c.column);
        piece.begin_at(c.line);
        if (!triple && ch == '\\') {
            advance(c);
            TRY(decode_text_escape(c, c.line, "template literal", piece.text));
        } else {
            piece.text.append(char_text(c));
            advance(c);
        }
    }
    piece.flush_into(parts);
    return {};
}

// `c` stands on the character after "${"; returns the source up to the
// matching "}" and leaves `c` after it.
Result<std::string_view> Scanner::lex_template_interpolation(Cursor& c, uint32_t open_line,
                                                             uint32_t open_column, int depth) {
    Cursor start = c;
    int braces = 1;
    while (!at_end(c)) {
        unsigned char ch = byte(c);
        if (ch == '{') {
            ++braces;
        } else if (ch == '}') {
            if (--braces == 0) {
                std::string_view source = source_between(start, c);
                advance(c);
                return source;
            }
        } else if (ch == '"' || ch == '\'') {
            Cursor quote = c;
            advance(c);
            for (;;) {
                if (at_end(c)) {
                    return error_at("unterminated quoted section in template literal", quote.line,
                                    quote.column);
                }
                unsigned char inner = byte(c);
                advance(c);
                if (inner == ch)
                    break;
                if (inner == '\\' && !at_end(c))
                    advance(c);
            }
            continue;
        } else if (ch == '/' && byte(c, 1) == '/') {
            skip_line_comment(c);
            continue;
        } else if (ch == '/' && byte(c, 1) == '*') {
            skip_block_comment(c);
            continue;
        } else if (ch == '`') {
            TRY(scan_template(c, depth + 1, nullptr));
            continue;
        }
        advance(c);
    }
    return error_at("unterminated template interpolation", open_line, open_column);
}

// `c` stands on the opening "/". The pattern is kept exactly as written; so
// are its Text pieces, which are therefore ranges of the source.
Result<void> Scanner::lex_regex(Cursor& c) {
    Cursor open = c;
    advance(c);
    Cursor content = c;
    Cursor piece = c; // start of the current Text piece
    std::vector<token::TemplatePart> parts;
    auto flush_piece = [&] {
        if (c.index > piece.index)
            parts.push_back({token::TemplatePart::Kind::Text, piece.line,
                             std::string(source_between(piece, c))});
    };
    bool interpolates = false;
    bool in_class = false;
    for (;;) {
        if (at_end(c))
            return error_at("unterminated regex literal", open.line, open.column);
        unsigned char ch = byte(c);
        if (ch == '\\') {
            if (at_end(c, 1))
                return error_at("unterminated regex literal", open.line, open.column);
            advance(c, 2);
            continue;
        }
        if (ch == '$' && byte(c, 1) == '{') {
            flush_piece();
            interpolates = true;
            uint32_t line = c.line;
            advance(c, 2);
            std::string_view source = TRY(lex_template_interpolation(c, line, c.column, 0));
            parts.push_back({token::TemplatePart::Kind::Interpolation, line, std::string(source)});
            piece = c;
            continue;
        }
        if (ch == '/' && !in_class)
            break;
        if (ch == '[')
            in_class = true;
        else if (ch == ']')
            in_class = false;
        advance(c);
    }
    if (interpolates)
        flush_piece();
    std::string_view pattern = source_between(content, c);
    advance(c);
    Cursor flags_start = c;
    while (is_ascii_letter(byte(c)))
        advance(c);
    Token& token = push(TokenKind::Regex, open, pattern);
    token.literal = static_cast<uint32_t>(m_list.literals.size());
    m_list.literals.push_back({std::move(parts), std::string(source_between(flags_start, c))});
    return {};
}

} // namespace tevo::lexing
