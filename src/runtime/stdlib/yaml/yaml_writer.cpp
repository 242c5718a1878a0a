// Writing YAML: block layout indented by two blanks, each string in the
// plainest style that reads back to the same string. Plain when nothing in
// it means something else; single-quoted when it would read back as
// another type (or as a YAML 1.1 boolean to other readers) or holds
// indicators; a literal block when it holds line feeds; double-quoted with
// escapes when it holds characters that YAML text cannot carry as they
// are (controls, carriage returns, U+0085, U+2028, U+2029, byte-order
// marks).

#include "runtime/stdlib/yaml/yaml_scalars.h"
#include "runtime/stdlib/yaml/yaml_text.h"

#include <charconv>
#include <fmt/format.h>

namespace tevo::stdlib::yaml {

namespace {

// Longer keys need the explicit "? " form: a reader looks for the ":" of
// an implicit key only this many characters on.
constexpr size_t kMaxImplicitKeyCharacters = 1024;

enum class Style : uint8_t { Plain, SingleQuoted, DoubleQuoted, Literal };

bool is_yaml11_boolean(std::string_view text) {
    static constexpr std::string_view kWords[] = {
        "y",  "Y",  "yes", "Yes", "YES", "n",    "N",    "no",   "No",    "NO",    "on",
        "On", "ON", "off", "Off", "OFF", "true", "True", "TRUE", "false", "False", "FALSE",
    };
    for (std::string_view word : kWords)
        if (text == word)
            return true;
    return false;
}

// The length of the character at `i` that YAML text cannot hold as it
// is, or 0.
size_t unwritable_length(std::string_view text, size_t i) {
    auto byte = [&](size_t k) { return static_cast<unsigned char>(text[k]); };
    unsigned char c = byte(i);
    if (c < 0x20)
        return c == '\n' || c == '\t' ? 0 : 1;
    if (c == 0x7F)
        return 1;
    if (c < 0xC2)
        return 0;
    size_t left = text.size() - i;
    if (c == 0xC2)
        return left >= 2 && byte(i + 1) < 0xA0 ? 2 : 0; // C1 controls, U+0085 among them
    if (c == 0xE2)
        return left >= 3 && byte(i + 1) == 0x80 && (byte(i + 2) == 0xA8 || byte(i + 2) == 0xA9) ? 3
                                                                                                : 0;
    if (c == 0xEF && left >= 3)
        return (byte(i + 1) == 0xBB && byte(i + 2) == 0xBF) ||
                       (byte(i + 1) == 0xBF && (byte(i + 2) == 0xBE || byte(i + 2) == 0xBF))
                   ? 3
                   : 0;
    return 0;
}

bool holds_unwritable(std::string_view text) {
    for (size_t i = 0; i < text.size(); ++i)
        if (static_cast<unsigned char>(text[i]) < 0x20 ||
            static_cast<unsigned char>(text[i]) >= 0x7F)
            if (unwritable_length(text, i))
                return true;
    return false;
}

bool is_indicator(char c) {
    static constexpr std::string_view kIndicators = "-?:,[]{}#&*!|>'\"%@`";
    return kIndicators.find(c) != std::string_view::npos;
}

// Whether a text read as a plain scalar in block context gives back exactly
// that text (its type aside).
bool plain_keeps_text(std::string_view text) {
    if (text.empty() || is_indicator(text.front()) || text.front() == ' ' || text.back() == ' ' ||
        text.back() == ':' || text.starts_with("..."))
        return false;
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '\t' || c == '\n')
            return false;
        if (c == ':' && i + 1 < text.size() && text[i + 1] == ' ')
            return false;
        if (c == '#' && text[i - 1] == ' ')
            return false;
    }
    return true;
}

// The text without its line feeds at the end.
std::string_view without_final_breaks(std::string_view text) {
    size_t end = text.find_last_not_of('\n');
    return end == std::string_view::npos ? std::string_view() : text.substr(0, end + 1);
}

// `closes_document`: the text is the last thing in the document, whose
// final line feed the caller may cut off, so a block that needs it cannot
// be used.
Style style_of(std::string_view text, bool closes_document) {
    if (holds_unwritable(text))
        return Style::DoubleQuoted;
    if (text.find('\n') != std::string_view::npos) {
        if (without_final_breaks(text).empty() || (closes_document && text.back() == '\n'))
            return Style::DoubleQuoted;
        return Style::Literal;
    }
    if (!plain_keeps_text(text) || is_yaml11_boolean(text) ||
        resolve_plain_scalar(text).type != YamlNode::Type::String)
        return Style::SingleQuoted;
    return Style::Plain;
}

void append_double_quoted(std::string& out, std::string_view text) {
    out += '"';
    size_t run = 0;
    for (size_t i = 0; i < text.size();) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        size_t length =
            c == '"' || c == '\\' || c == '\n' || c == '\t' ? 1 : unwritable_length(text, i);
        if (!length) {
            ++i;
            continue;
        }
        out.append(text, run, i - run);
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\0': out += "\\0"; break;
        case '\a': out += "\\a"; break;
        case '\b': out += "\\b"; break;
        case '\t': out += "\\t"; break;
        case '\n': out += "\\n"; break;
        case '\v': out += "\\v"; break;
        case '\f': out += "\\f"; break;
        case '\r': out += "\\r"; break;
        case 0x1B: out += "\\e"; break;
        case 0xC2: {
            unsigned char second = static_cast<unsigned char>(text[i + 1]);
            if (second == 0x85)
                out += "\\N";
            else
                fmt::format_to(std::back_inserter(out), "\\x{:02X}", second);
            break;
        }
        case 0xE2: out += static_cast<unsigned char>(text[i + 2]) == 0xA8 ? "\\L" : "\\P"; break;
        case 0xEF:
            out += static_cast<unsigned char>(text[i + 1]) == 0xBB   ? "\\uFEFF"
                   : static_cast<unsigned char>(text[i + 2]) == 0xBE ? "\\uFFFE"
                                                                     : "\\uFFFF";
            break;
        default: fmt::format_to(std::back_inserter(out), "\\x{:02X}", c); break;
        }
        i += length;
        run = i;
    }
    out.append(text, run);
    out += '"';
}

void append_single_quoted(std::string& out, std::string_view text) {
    out += '\'';
    for (char c : text) {
        if (c == '\'')
            out += '\'';
        out += c;
    }
    out += '\'';
}

// A literal block: the header, then each line at `content_indent` blanks.
// The caller ends the last line.
void append_literal(std::string& out, std::string_view text, size_t content_indent) {
    std::string_view body = without_final_breaks(text);
    size_t final_breaks = text.size() - body.size();
    out += '|';
    // Leading blanks, tabs or empty lines would mislead the reader's guess
    // of the indentation: say it.
    if (body.front() == ' ' || body.front() == '\t' || body.front() == '\n')
        out += '2';
    if (final_breaks == 0)
        out += '-';
    else if (final_breaks > 1)
        out += '+';
    size_t start = 0;
    for (;;) {
        size_t end = body.find('\n', start);
        std::string_view line =
            body.substr(start, end == std::string_view::npos ? end : end - start);
        out += '\n';
        if (!line.empty()) {
            out.append(content_indent, ' ');
            out += line;
        }
        if (end == std::string_view::npos)
            break;
        start = end + 1;
    }
    if (final_breaks > 1)
        out.append(final_breaks - 1, '\n');
}

void append_inline_string(std::string& out, std::string_view text, Style style) {
    switch (style) {
    case Style::Plain: out += text; break;
    case Style::SingleQuoted: append_single_quoted(out, text); break;
    default: append_double_quoted(out, text); break;
    }
}

void append_integer(std::string& out, auto value) {
    char buffer[24];
    auto written = std::to_chars(buffer, buffer + sizeof buffer, value);
    out.append(buffer, written.ptr);
}

class YamlWriter {
public:
    std::string& out() { return m_out; }

    void write_document(const YamlNode& root) {
        if (root.is_collection() && !root.children.empty())
            write_collection(root, 0, true);
        else
            write_scalar_or_empty(root, 2, true);
        m_out += '\n';
    }

private:
    void write_collection(const YamlNode& node, size_t column, bool closes_document) {
        if (node.type == YamlNode::Type::Sequence)
            write_sequence(node, column, closes_document);
        else
            write_mapping(node, column, closes_document);
    }

    void new_line(size_t column) {
        m_out += '\n';
        m_out.append(column, ' ');
    }

    // Items open with "- " at `column`; a non-empty collection item starts
    // on the same line, one level in.
    void write_sequence(const YamlNode& node, size_t column, bool closes_document) {
        for (size_t i = 0; i < node.children.size(); ++i) {
            if (i)
                new_line(column);
            const YamlNode& item = node.children[i];
            bool last = closes_document && i + 1 == node.children.size();
            m_out += "- ";
            if (item.is_collection() && !item.children.empty())
                write_collection(item, column + 2, last);
            else
                write_scalar_or_empty(item, column + 2, last);
        }
    }

    void write_mapping(const YamlNode& node, size_t column, bool closes_document) {
        for (size_t i = 0; i + 1 < node.children.size(); i += 2) {
            if (i)
                new_line(column);
            write_key(node.children[i], column);
            const YamlNode& value = node.children[i + 1];
            bool last = closes_document && i + 2 == node.children.size();
            if (value.is_collection() && !value.children.empty()) {
                new_line(column + 2);
                write_collection(value, column + 2, last);
            } else {
                m_out += ' ';
                write_scalar_or_empty(value, column + 2, last);
            }
        }
    }

    // "key:" on one line, or "? key" and ":" on the next for keys that an
    // implicit key cannot carry (line feeds, great length).
    void write_key(const YamlNode& key, size_t column) {
        size_t start = m_out.size();
        if (key.type == YamlNode::Type::String) {
            Style style = style_of(key.text, false);
            if (style != Style::Literal) {
                append_inline_string(m_out, key.text, style);
                if (character_count(std::string_view(m_out).substr(start)) <=
                    kMaxImplicitKeyCharacters) {
                    m_out += ':';
                    return;
                }
                m_out.resize(start);
            }
        } else if (!key.is_collection()) {
            write_scalar_or_empty(key, column + 2, false);
            m_out += ':';
            return;
        }
        m_out += "? ";
        if (key.is_collection() && !key.children.empty())
            write_collection(key, column + 2, false);
        else
            write_scalar_or_empty(key, column + 2, false);
        new_line(column);
        m_out += ':';
    }

    static size_t character_count(std::string_view text) {
        size_t count = 0;
        for (char c : text)
            count += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
        return count;
    }

    // A scalar, or an empty collection in flow form; the lines of a block
    // scalar go `content_indent` blanks in.
    void write_scalar_or_empty(const YamlNode& node, size_t content_indent, bool closes_document) {
        switch (node.type) {
        case YamlNode::Type::Null: m_out += "null"; break;
        case YamlNode::Type::Boolean: m_out += node.boolean ? "true" : "false"; break;
        case YamlNode::Type::Integer: append_integer(m_out, node.integer); break;
        case YamlNode::Type::Unsigned: append_integer(m_out, node.unsigned_integer); break;
        case YamlNode::Type::Float: append_yaml_float(m_out, node.number); break;
        case YamlNode::Type::String: {
            Style style = style_of(node.text, closes_document);
            if (style == Style::Literal)
                append_literal(m_out, node.text, content_indent);
            else
                append_inline_string(m_out, node.text, style);
            break;
        }
        case YamlNode::Type::Sequence: m_out += "[]"; break;
        case YamlNode::Type::Mapping: m_out += "{}"; break;
        }
    }

    std::string m_out;
};

} // namespace

std::string double_quoted_yaml(std::string_view text) {
    std::string out;
    append_double_quoted(out, text);
    return out;
}

std::string write_yaml_document(const YamlNode& root) {
    YamlWriter writer;
    writer.write_document(root);
    return std::move(writer.out());
}

} // namespace tevo::stdlib::yaml
