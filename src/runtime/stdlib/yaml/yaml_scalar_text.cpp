#include "runtime/stdlib/yaml/yaml_scalar_text.h"

#include "common/ascii.h"
#include "common/utf8.h"

#include <algorithm>
#include <vector>

namespace tevo::stdlib::yaml {

namespace {

bool is_white(char c) {
    return c == ' ' || c == '\t';
}
bool is_break(char c) {
    return c == '\n' || c == '\r';
}

// Past the line break at `i`; CR LF is one break.
size_t after_break(std::string_view text, size_t i) {
    return i + (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n' ? 2 : 1);
}

// Folds the lines of a quoted scalar at the break at `i`: passes it, the
// empty lines after it and the next line's leading white space, and
// appends a line feed for each empty line, or else one space (none after
// an escaped break). Returns where the next line's text begins.
size_t fold_lines(std::string_view text, size_t i, std::string& out, bool escaped) {
    i = after_break(text, i);
    size_t empty_lines = 0;
    for (;;) {
        size_t j = i;
        while (j < text.size() && is_white(text[j]))
            ++j;
        if (j == text.size() || !is_break(text[j])) {
            i = j;
            break;
        }
        ++empty_lines;
        i = after_break(text, j);
    }
    if (empty_lines > 0)
        out.append(empty_lines, '\n');
    else if (!escaped)
        out += ' ';
    return i;
}

// Appends what the escape at `i` (a backslash) stands for and returns
// where the text goes on. The parser has refused bad escapes; should one
// come, it stands for itself.
size_t append_escape(std::string_view text, size_t i, std::string& out) {
    if (i + 1 == text.size()) {
        out += '\\';
        return i + 1;
    }
    char c = text[i + 1];
    size_t digits = c == 'x' ? 2 : c == 'u' ? 4 : c == 'U' ? 8 : 0;
    if (digits) {
        char32_t code = 0;
        for (size_t k = 0; k < digits; ++k) {
            int value = i + 2 + k < text.size() ? ascii::hex_digit_value(text[i + 2 + k]) : -1;
            if (value < 0) {
                out.append(text.substr(i, 2));
                return i + 2;
            }
            code = code * 16 + static_cast<char32_t>(value);
        }
        bool scalar = code <= 0x10FFFF && (code < 0xD800 || code > 0xDFFF);
        utf8::append(out, scalar ? code : utf8::kReplacementCharacter);
        return i + 2 + digits;
    }
    switch (c) {
    case '0': out += '\0'; break;
    case 'a': out += '\a'; break;
    case 'b': out += '\b'; break;
    case 't':
    case '\t': out += '\t'; break;
    case 'n': out += '\n'; break;
    case 'v': out += '\v'; break;
    case 'f': out += '\f'; break;
    case 'r': out += '\r'; break;
    case 'e': out += '\x1B'; break;
    case ' ':
    case '"':
    case '/':
    case '\\': out += c; break;
    case 'N': utf8::append(out, 0x85); break;
    case '_': utf8::append(out, 0xA0); break;
    case 'L': utf8::append(out, 0x2028); break;
    case 'P': utf8::append(out, 0x2029); break;
    default: out.append(text.substr(i, 2)); break;
    }
    return i + 2;
}

// A quoted scalar's value: its lines folded, the white space around each
// line break dropped, and each escape (a doubled quote in single quotes,
// a backslash sequence in double quotes) replaced.
std::string quoted_value(std::string_view content, bool double_quoted) {
    std::string out;
    out.reserve(content.size());
    // Where the white space at the end of `out` begins, which a line
    // break drops; escaped white space stays.
    size_t kept = 0;
    for (size_t i = 0; i < content.size();) {
        char c = content[i];
        if (is_break(c)) {
            out.resize(kept);
            i = fold_lines(content, i, out, false);
        } else if (double_quoted && c == '\\' && i + 1 < content.size() &&
                   is_break(content[i + 1])) {
            i = fold_lines(content, i + 1, out, true);
        } else if (double_quoted && c == '\\') {
            i = append_escape(content, i, out);
        } else if (!double_quoted && c == '\'' && i + 1 < content.size() &&
                   content[i + 1] == '\'') {
            out += '\'';
            i += 2;
        } else {
            out += c;
            ++i;
            if (is_white(c))
                continue;
        }
        kept = out.size();
    }
    return out;
}

// A block scalar's lines; a last line without its line break counts as
// one with it.
std::vector<std::string_view> lines_of(std::string_view body) {
    std::vector<std::string_view> lines;
    for (size_t start = 0; start < body.size();) {
        size_t end = std::min(body.find_first_of("\r\n", start), body.size());
        lines.push_back(body.substr(start, end - start));
        start = end < body.size() ? after_break(body, end) : end;
    }
    return lines;
}

size_t leading_spaces(std::string_view line) {
    size_t spaces = line.find_first_not_of(' ');
    return spaces == std::string_view::npos ? line.size() : spaces;
}

// The indentation of the first line that holds more than spaces; without
// one every line is empty.
size_t detected_indentation(const std::vector<std::string_view>& lines) {
    size_t longest = 0;
    for (std::string_view line : lines) {
        size_t spaces = leading_spaces(line);
        if (spaces < line.size())
            return spaces;
        longest = std::max(longest, line.size());
    }
    return longest;
}

// A block scalar's header: the indicator, then an indentation digit and a
// chomping sign in either order.
struct BlockHeader {
    bool folded = false;
    size_t increment = 0;
    char chomping = ' ';
};

BlockHeader header_of(std::string_view header) {
    BlockHeader out;
    out.folded = !header.empty() && header[0] == '>';
    for (size_t i = 1; i < header.size() && i < 3; ++i) {
        char c = header[i];
        if (c >= '1' && c <= '9' && out.increment == 0)
            out.increment = static_cast<size_t>(c - '0');
        else if ((c == '+' || c == '-') && out.chomping == ' ')
            out.chomping = c;
        else
            break;
    }
    return out;
}

} // namespace

std::string single_quoted_value(std::string_view content) {
    if (content.find_first_of("'\r\n") == std::string_view::npos)
        return std::string(content);
    return quoted_value(content, false);
}

std::string double_quoted_value(std::string_view content) {
    if (content.find_first_of("\\\r\n") == std::string_view::npos)
        return std::string(content);
    return quoted_value(content, true);
}

size_t indentation_indicator(std::string_view header) {
    return header_of(header).increment;
}

std::string block_value(std::string_view header_text, std::string_view body, int indentation) {
    auto [folded, increment, chomping] = header_of(header_text);
    std::vector<std::string_view> lines = lines_of(body);
    size_t content_indentation = increment
                                     ? static_cast<size_t>(std::max(indentation, 0)) + increment
                                     : detected_indentation(lines);

    // Each line's text past the indentation, or nothing for an empty line
    // (blanks up to the indentation, or fewer and white space).
    std::vector<std::string_view> texts(lines.size());
    std::vector<bool> empty(lines.size(), true);
    size_t text_lines = 0;
    for (size_t i = 0; i < lines.size(); ++i) {
        std::string_view line = lines[i];
        size_t spaces = leading_spaces(line);
        if (spaces >= content_indentation && line.size() > content_indentation) {
            texts[i] = line.substr(content_indentation);
        } else if (line.find_first_not_of(" \t", spaces) != std::string_view::npos) {
            texts[i] = line.substr(spaces);
        } else {
            continue;
        }
        empty[i] = false;
        text_lines = i + 1;
    }

    // Literal: the lines as they are. Folded: a line break between two
    // lines of text that begin with no white space becomes a space, or is
    // dropped when empty lines stand between them.
    std::string value;
    bool after_text = false;
    bool after_plain_text = false;
    size_t empty_lines = 0;
    for (size_t i = 0; i < text_lines; ++i) {
        if (empty[i]) {
            ++empty_lines;
            continue;
        }
        bool plain_text = !is_white(texts[i][0]);
        if (!after_text)
            value.append(empty_lines, '\n');
        else if (folded && after_plain_text && plain_text)
            value.append(empty_lines, '\n').append(empty_lines ? 0 : 1, ' ');
        else
            value.append(empty_lines + 1, '\n');
        value += texts[i];
        after_text = true;
        after_plain_text = plain_text;
        empty_lines = 0;
    }
    // Clipped, the text ends in one line feed; kept, in its line feeds and
    // those of the empty lines after it.
    if (chomping == '+')
        value.append(lines.size() - text_lines + (text_lines ? 1 : 0), '\n');
    else if (chomping == ' ' && text_lines)
        value += '\n';
    return value;
}

} // namespace tevo::stdlib::yaml
