/*
 * Turns source text into a flat token list that ends with an `Eof` token. `Scanner::run` moves one
 * cursor forward, looks at the next character or two and hands over to the routine for that kind
 * of token, which leaves the cursor just after what it read. The order of the tests in `run`
 * matters, since special and longer forms must be tried before shorter ones that share their first
 * byte. Token texts may be views of the source, which must therefore outlive the list. The last
 * token pushed decides how a "/" is read.
 */
#include "front/lexer.h"

#include "common/ascii.h"
#include "common/utf8.h"
#include "front/scanner.h"
#include "front/unicode.h"

#include <absl/container/flat_hash_set.h>
#include <array>
#include <fmt/format.h>

namespace tevo {

namespace {

constexpr std::string_view kKeywords[] = {
    "let",          "const",    "function", "async",   "await",        "spawn",    "class",
    "trait",        "method",   "static",   "extends", "with",         "but",      "from",
    "import",       "as",       "try",      "catch",   "if",           "else",     "unless",
    "while",        "for",      "in",       "switch",  "case",         "default",  "return",
    "next",         "continue", "last",     "throw",   "die",          "do",       "fn",
    "new",          "super",    "null",     "true",    "false",        "and",      "or",
    "xor",          "nand",     "nor",      "xnor",    "onlyif",       "butnot",   "not",
    "mod",          "eq",       "ne",       "gt",      "ge",           "lt",       "le",
    "cmp",          "eqi",      "nei",      "gti",     "gei",          "lti",      "lei",
    "cmpi",         "say",      "print",    "warn",    "assert",       "debug",    "instanceof",
    "does",         "can",      "union",    "divides", "intersection", "subsetof", "supersetof",
    "equivalentof", "abs",      "sqrt",     "floor",   "ceil",         "round",    "int",
    "uc",           "lc",       "length",   "typeof",
};
static_assert(std::size(kKeywords) == 88);

constexpr std::string_view kValuePreservingLogicalOperators[] = {
    "or", "and", "xor", "nor", "xnor", "nand", "onlyif", "butnot",
    "⋀",  "⋁",   "⊻",   "↔",   "⊼",    "⊽",    "⊨",      "⊭",
};

// Multi-character operators in search order: the special forms, then the
// operator table. The first entry that matches wins.
// clang-format off
constexpr std::string_view kOperatorForms[] = {
    "**=", "?:=", "<=>", ".(", "⊂⊃", "<<<", ">>>", "...",
    // the operator table
    ":=", "+=", "-=", "*=", "/=", "_=", "~=", "**", "==", "!=", "<=", ">=", "++", "--", "->",
    "@?", "@@", "?:", "|>", "<|", "×=", "÷=", "≤", "≥", "≠", "≡", "≢", "≶", "≷", "⋀", "⋁", "⊻",
    "⊼", "⊽", "↔", "⊨", "⊭", "∈", "∉", "⋃", "⋂", "∖", "¬", "√", "⊂", "⊃", ">>", "<<", "⌊", "⌋",
    "⌈", "⌉", "«", "»", "→", "∣", "∤",
};
// clang-format on
static_assert(std::size(kOperatorForms) == 8 + 57);

// Characters that are one-character operators when no longer form matched.
// clang-format off
constexpr std::string_view kSingleCharacterOperators[] = {
    "!", "&", "*", "+", "-", ".", "/", ":", "<", "=", ">", "?", "@", "\\",
    "^", "|", "~", "«", "¬", "»", "×", "÷", "↔", "▷", "◁",
};
// clang-format on

struct OperatorForm {
    std::string_view bytes;
    std::string_view text; // what the token says: "→" reads as "->"
    // `advance` counts characters, not bytes: "→" is three bytes and one character, "⊂⊃" six bytes
    // and two.
    uint32_t characters;
};

// The operator forms grouped by first byte, each group in search order
// (for valid UTF-8, matching bytes is matching characters).
class OperatorTable {
public:
    // Forms are added in array order, which keeps each bucket in search order. A shorter form
    // placed before a longer one that begins with it would hide the longer: "<=" ahead of "<=>"
    // would split "<=>" into two tokens.
    OperatorTable() {
        for (std::string_view form : kOperatorForms)
            add(m_forms, form);
        for (std::string_view form : kSingleCharacterOperators)
            add(m_singles, form);
    }

    const std::vector<OperatorForm>& forms(unsigned char first) const { return m_forms[first]; }
    const std::vector<OperatorForm>& singles(unsigned char first) const { return m_singles[first]; }

private:
    using Buckets = std::array<std::vector<OperatorForm>, 256>;
    static void add(Buckets& buckets, std::string_view form) {
        std::string_view text = form == "→" ? "->" : form;
        // The cast keeps the index within 0 to 255; a plain `char` may be signed, and the first
        // byte of "→", 0xE2, would then be negative.
        buckets[static_cast<unsigned char>(form[0])].push_back(
            {form, text, static_cast<uint32_t>(utf8::count_scalars(form))});
    }

    Buckets m_forms;
    Buckets m_singles;
};

const OperatorTable& operator_table() {
    static const OperatorTable table;
    return table;
}

bool is_keyword(std::string_view word) {
    static const absl::flat_hash_set<std::string_view> keywords(std::begin(kKeywords),
                                                                std::end(kKeywords));
    return keywords.contains(word);
}

bool is_ascii_letter(char32_t c) {
    return (c | 0x20) >= 'a' && (c | 0x20) <= 'z';
}
bool is_ascii_digit(char32_t c) {
    return c >= '0' && c <= '9';
}

bool is_digit_of_base(char32_t c, int base) {
    int value = c < 0x80 ? ascii::hex_digit_value(static_cast<char>(c)) : -1;
    return value >= 0 && value < base;
}

} // namespace

bool is_value_preserving_logical_operator(std::string_view text) {
    for (std::string_view op : kValuePreservingLogicalOperators)
        if (op == text)
            return true;
    return false;
}

Result<TokenList> lex(std::string_view source, uint32_t first_line) {
    return lexing::Scanner(source, first_line).run();
}

namespace lexing {

size_t Scanner::char_length(size_t index) const {
    auto lead = static_cast<unsigned char>(m_source[index]);
    size_t expected = lead < 0xC2 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : lead < 0xF5 ? 4 : 1;
    size_t length = 1;
    while (length < expected && index + length < m_source.size() &&
           (static_cast<unsigned char>(m_source[index + length]) & 0xC0) == 0x80)
        ++length;
    // A sequence cut short or broken counts as one byte, so the scan still moves on: 0xE2 0x86 at
    // the end of the text expects three bytes, finds two and yields 1.
    return length == expected ? length : 1;
}

char32_t Scanner::char_at(size_t index) const {
    // Past the end gives 0, the same as a NUL byte in the text, so a caller that must tell them
    // apart also asks `at_end`.
    if (index >= m_source.size())
        return 0;
    auto lead = static_cast<unsigned char>(m_source[index]);
    if (lead < 0x80)
        return lead;
    size_t length = char_length(index);
    if (length == 1)
        return 0xFFFD;
    // The mask keeps the payload bits of the lead byte, and each further byte adds six. For "→"
    // (E2 86 92) the mask is 0x0F and the value grows from 0x2 to 0x86 to 0x2192.
    char32_t value = lead & (0x7F >> length);
    for (size_t k = 1; k < length; ++k)
        value = (value << 6) | (static_cast<unsigned char>(m_source[index + k]) & 0x3F);
    return value;
}

// The returned reference is good only until the next push, which may move the tokens.
Token& Scanner::push(TokenKind kind, const Cursor& at, std::string_view text) {
    Token& token = m_list.tokens.emplace_back();
    token.kind = kind;
    token.line = at.line;
    token.column = at.column;
    token.text = text;
    return token;
}

Result<TokenList> Scanner::run() {
    m_list.tokens.reserve(m_source.size() / 4 + 16);
    Cursor c{0, m_first_line, 1};
    // A "#!" line is skipped only at the very start of the text; its line feed is left for the
    // loop.
    if (byte(c) == '#' && byte(c, 1) == '!')
        skip_line_comment(c);
    while (!at_end(c)) {
        unsigned char b = byte(c);
        if (b == ' ' || b == '\t' || b == '\r') {
            advance(c);
            continue;
        }
        // Must come before the operators, which would take the "=". Column 1 and a letter are both
        // needed: an indented "=x" and a "==" go on to be operators.
        if (c.column == 1 && b == '=' && is_ascii_letter(byte(c, 1))) {
            skip_documentation_block(c);
            continue;
        }
        // Comments are ruled out first, then a regular expression. Only a dividing "/" falls
        // through to the operators, which is how "/=" can begin a regular expression in one place
        // and be an operator in another.
        if (b == '/') {
            if (byte(c, 1) == '*') {
                skip_block_comment(c);
                continue;
            }
            if (byte(c, 1) == '/') {
                skip_line_comment(c);
                continue;
            }
            if (!slash_divides()) {
                TRY(lex_regex(c));
                continue;
            }
        }
        if (b == '^' && byte(c, 1) == '^') {
            push(TokenKind::Identifier, c, m_source.substr(c.index, 2));
            advance(c, 2);
            continue;
        }
        if (b == '\n') {
            advance(c);
            continue;
        }
        if (lex_operator(c))
            continue;
        // A lone "_" is an operator, and one that a name goes on from starts an identifier: "_ x"
        // against "_x". "_=" does not get here, as `lex_operator` has taken it.
        if (b == '_') {
            char32_t next = char_at(c.index + 1);
            if (next == '_' || (!at_end(c, 1) && unicode::is_identifier_continue(next))) {
                lex_identifier(c);
            } else {
                Token& token = push(TokenKind::Operator, c, "_");
                advance(c);
                take_value_preserving_mark(c, token);
            }
            continue;
        }
        switch (b) {
        case '(':
        case ')':
        case ',':
        case ';':
        case '[':
        case ']':
        case '{':
        case '}':
            push(TokenKind::Punct, c, m_source.substr(c.index, 1));
            advance(c);
            continue;
        case '"':
        case '\'': TRY(lex_quoted(c, b == '\'')); continue;
        case '`': {
            Cursor start = c;
            auto parts = TRY(lex_template(c, 0));
            Token& token = push(TokenKind::Template, start, "");
            token.literal = static_cast<uint32_t>(m_list.literals.size());
            m_list.literals.push_back({std::move(parts), {}});
            continue;
        }
        default: break;
        }
        char32_t ch = peek(c);
        if (ch == U'⊤' || ch == U'⊥') {
            push(TokenKind::Keyword, c, ch == U'⊤' ? "true" : "false");
            advance(c);
            continue;
        }
        // The flag carries the match out of the inner loop, where `continue` would only go on to
        // the next form.
        bool single_operator = false;
        for (const OperatorForm& form : operator_table().singles(b)) {
            if (m_source.substr(c.index).starts_with(form.bytes)) {
                Token& token =
                    push(TokenKind::Operator, c, m_source.substr(c.index, form.bytes.size()));
                advance(c);
                take_value_preserving_mark(c, token);
                single_operator = true;
                break;
            }
        }
        if (single_operator)
            continue;
        if (is_ascii_digit(ch)) {
            lex_number(c);
            continue;
        }
        if (unicode::is_identifier_start(ch)) {
            lex_identifier(c);
            continue;
        }
        return error_at(fmt::format("unexpected character '{}'", char_text(c)), c.line, c.column);
    }
    push(TokenKind::Eof, c, "");
    return std::move(m_list);
}

// From a line beginning "=" and a letter through the next line beginning
// "=cut" (which may be the first), or to the end of the text.
void Scanner::skip_documentation_block(Cursor& c) const {
    for (;;) {
        // Tested before the line is skipped, and as a prefix, so "=cut" with more text after it
        // also ends the block.
        bool last_line = m_source.substr(c.index).starts_with("=cut");
        skip_line_comment(c);
        if (at_end(c))
            return;
        advance(c); // the line feed
        if (last_line)
            return;
    }
}

void Scanner::skip_block_comment(Cursor& c) const {
    advance(c, 2);
    while (!at_end(c)) {
        if (byte(c) == '*' && byte(c, 1) == '/') {
            advance(c, 2);
            return;
        }
        advance(c);
    }
}

// Up to, not including, the next line feed.
void Scanner::skip_line_comment(Cursor& c) const {
    while (!at_end(c) && byte(c) != '\n')
        advance(c);
}

// A "/" after something that ends an operand divides; anywhere else it opens
// a regular-expression literal.
bool Scanner::slash_divides() const {
    if (m_list.tokens.empty())
        return false;
    const Token& previous = m_list.tokens.back();
    switch (previous.kind) {
    case TokenKind::Identifier:
    case TokenKind::Number:
    case TokenKind::String:
    case TokenKind::BinaryString:
    case TokenKind::Template: return true;
    case TokenKind::Punct:
        return previous.text == ")" || previous.text == "]" || previous.text == "}";
    // Keywords and operators end up here: after "=" or "return" a "/" opens a regular expression.
    default: return false;
    }
}

bool Scanner::lex_operator(Cursor& c) {
    // On a miss the cursor has not moved and the caller goes on to its other tests. For "**x" the
    // forms "**=" and "*=" fail, then "**" matches.
    for (const OperatorForm& form : operator_table().forms(byte(c))) {
        if (m_source.substr(c.index).starts_with(form.bytes)) {
            // The text stays a view of the source so that a following "?"
            // can join it; only "→" reads differently.
            std::string_view text =
                form.bytes == form.text ? m_source.substr(c.index, form.bytes.size()) : form.text;
            Token& token = push(TokenKind::Operator, c, text);
            advance(c, form.characters);
            take_value_preserving_mark(c, token);
            return true;
        }
    }
    return false;
}

// A "?" directly after a value-preserving logical operator joins it.
void Scanner::take_value_preserving_mark(Cursor& c, Token& token) const {
    // The text must be a view of the source for this. The "->" made from "→" is not, but it is not
    // in the list either, so it is never extended.
    if (byte(c) == '?' && is_value_preserving_logical_operator(token.text)) {
        // The operator's bytes and the "?" are adjacent in the source.
        token.text = std::string_view(token.text.data(), token.text.size() + 1);
        advance(c);
    }
}

void Scanner::lex_identifier(Cursor& c) {
    Cursor start = c;
    while (!at_end(c)) {
        unsigned char b = byte(c);
        if (b < 0x80) {
            if (!(is_ascii_letter(b) || is_ascii_digit(b) || b == '_'))
                break;
        } else if (!unicode::is_identifier_continue(peek(c))) {
            break;
        }
        advance(c);
    }
    std::string_view word = source_between(start, c);
    bool keyword = is_keyword(word);
    Token& token = push(keyword ? TokenKind::Keyword : TokenKind::Identifier, start, word);
    // The logical operators spelled as words are all keywords, so other words need no look at the
    // mark: "or?" becomes one token, "or ?" stays two.
    if (keyword)
        take_value_preserving_mark(c, token);
}

void Scanner::lex_number(Cursor& c) {
    Cursor start = c;
    // A prefix counts only with a digit of its base after it. "0x1F" is one number, while "0xg"
    // falls through to the decimal path and gives "0", leaving "xg" for the next token.
    if (byte(c) == '0' && !at_end(c, 2)) {
        unsigned char marker = byte(c, 1);
        int base = marker == 'x' ? 16 : marker == 'o' ? 8 : marker == 'b' ? 2 : 0;
        if (base != 0 && is_digit_of_base(byte(c, 2), base)) {
            advance(c, 2);
            Cursor digits = c;
            while (!at_end(c) && is_digit_of_base(byte(c), base))
                advance(c);
            // The text is converted and so is no slice of the source; it goes through `own` before
            // the token views it.
            push(TokenKind::Number, start,
                 own(prefixed_integer_text(source_between(digits, c), base)));
            return;
        }
    }
    while (is_ascii_digit(byte(c)))
        advance(c);
    // A "." belongs to the number only before a digit, so "1...5" gives "1", "..." and "5".
    if (byte(c) == '.' && is_ascii_digit(byte(c, 1))) {
        advance(c);
        while (is_ascii_digit(byte(c)))
            advance(c);
    }
    if (byte(c) == 'E') {
        // The exponent needs at least one digit after its optional sign. "1E-3" is one number; in
        // "2Ex" the "E" is left and begins the next token.
        size_t sign = (byte(c, 1) == '+' || byte(c, 1) == '-') ? 1 : 0;
        if (is_ascii_digit(byte(c, 1 + sign))) {
            advance(c, 1 + sign);
            while (is_ascii_digit(byte(c)))
                advance(c);
        }
    }
    push(TokenKind::Number, start, source_between(start, c));
}

} // namespace lexing
} // namespace tevo
