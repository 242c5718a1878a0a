#include "runtime/stdlib/yaml/yaml_parser_input.h"

#include "common/utf8.h"
#include "runtime/stdlib/yaml/yaml_node.h"

#include <algorithm>
#include <climits>

namespace tevo::stdlib::yaml {

namespace {

// An implicit key of more bytes than this has more than 1024 characters.
constexpr size_t kKeyBytes = 4 * 1024;
// A flow collection's lines are broken about this often, and only where the
// blanks after each break come to at most a quarter of it.
constexpr size_t kBrokenLine = 8 * 1024;
// The most characters an implicit key may have.
constexpr size_t kKeyCharacters = 1024;
// No scalar that may go on over the next lines is open.
constexpr long kNoneOpen = LONG_MAX;

bool is_blank(char c) {
    return c == ' ' || c == '\t';
}
bool is_line_break(char c) {
    return c == '\n' || c == '\r';
}
bool is_flow_indicator(char c) {
    return c == ',' || c == '[' || c == ']' || c == '{' || c == '}';
}

} // namespace

// The scan over the part (see the header). Block structure: a line is sure
// to begin nodes when no scalar begun before it may go on over it. A plain
// or block scalar goes on only over lines indented more than the block
// collection that holds it, at least as far as the line it begins on when
// that line begins an entry; quoted scalars and flow collections are
// followed to their ends. Lines it cannot be sure of are passed over.
class InputScan {
public:
    explicit InputScan(ParserInput& input) : m_input(input), m_text(input.m_part) {}

    void run() {
        size_t p = m_text.substr(0, 3) == "\xEF\xBB\xBF" ? 3 : 0;
        while (p < m_text.size() && !m_input.m_cut)
            p = line(p);
        if (m_input.m_changed && !m_input.m_cut)
            keep_until(m_text.size());
    }

private:
    struct Level {
        size_t opener = 0;
        // The entry being read has passed its ':' (it can no longer turn
        // out to be an implicit key).
        bool key_done = false;
    };

    char at(size_t p) const { return p < m_text.size() ? m_text[p] : '\0'; }
    bool ends_token(size_t p) const {
        return p >= m_text.size() || is_blank(m_text[p]) || is_line_break(m_text[p]);
    }
    bool ends_plain(size_t p) const { return ends_token(p) || is_flow_indicator(m_text[p]); }

    size_t skip_blanks(size_t p) const {
        while (p < m_text.size() && is_blank(m_text[p]))
            ++p;
        return p;
    }

    size_t line_end(size_t p) const {
        while (p < m_text.size() && !is_line_break(m_text[p]))
            ++p;
        return p;
    }

    size_t next_line(size_t p) const {
        p = line_end(p);
        if (at(p) == '\r' && at(p + 1) == '\n')
            ++p;
        return p + 1;
    }

    bool is_document_marker(size_t p) const {
        std::string_view three = m_text.substr(p, 3);
        return (three == "---" || three == "...") && ends_token(p + 3);
    }

    size_t line(size_t start) {
        m_line_start = start;
        size_t indent = 0;
        while (at(start + indent) == ' ')
            ++indent;
        size_t p = start + indent;
        char c = at(p);
        if (p >= m_text.size() || is_line_break(c) || c == '#')
            return next_line(p);
        if (indent == 0 && is_document_marker(p)) {
            m_directives = false;
            m_open_bound = kNoneOpen;
            m_empty_parent = -1;
            m_document_start = true;
            size_t rest = skip_blanks(p + 3);
            if (c == '.' || ends_token(rest) || at(rest) == '#')
                return next_line(rest);
            m_document_start = false;
            return node_line(rest, 0, -1);
        }
        if (static_cast<long>(indent) > m_open_bound)
            return next_line(p);
        if (c == '\t') {
            // Tabs where indentation ends: sure of nothing up to the next
            // document.
            m_open_bound = -1;
            return next_line(p);
        }
        if (indent == 0 && c == '%' && m_document_start) {
            m_directives = true;
            return next_line(p);
        }
        if (m_document_start && m_directives)
            add_fault(p, "directives must be followed by a document start");
        long bare = m_document_start ? -1 : m_empty_parent;
        m_document_start = false;
        return node_line(p, indent, bare);
    }

    // A line sure to begin nodes, from `p` at column `indent`. `bare` is
    // how indented the block collection at least is that holds a node
    // beginning the line without an indicator or a key.
    size_t node_line(size_t p, size_t indent, long bare) {
        long holder = bare;
        m_open_bound = kNoneOpen;
        m_empty_parent = -1;
        for (;;) {
            char c = at(p);
            if ((c == '-' || c == '?' || c == ':') && ends_token(p + 1)) {
                holder = static_cast<long>(indent);
                p = skip_blanks(p + 1);
                continue;
            }
            size_t node = p;
            while (c == '!' || c == '&') {
                while (!ends_token(p))
                    ++p;
                p = skip_blanks(p);
                c = at(p);
            }
            if (ends_token(p) || c == '#') {
                m_empty_parent = holder;
                return next_line(p);
            }
            size_t after = 0;
            if (c == '[' || c == '{') {
                after = flow(p);
            } else if (c == '\'' || c == '"') {
                after = quoted(p);
            } else if (c == '|' || c == '>') {
                m_open_bound = holder;
                return next_line(p);
            } else {
                std::optional<size_t> colon = plain_key_end(p);
                if (!colon) {
                    m_open_bound = holder;
                    return next_line(p);
                }
                after = *colon;
            }
            if (m_input.m_cut)
                return m_text.size();
            size_t q = skip_blanks(after);
            if (at(q) != ':' || !ends_token(q + 1)) {
                m_open_bound = holder;
                return next_line(q);
            }
            // What came before was a key; its value follows.
            check_key_length(node, q);
            holder = static_cast<long>(indent);
            p = skip_blanks(q + 1);
        }
    }

    // A key on one line, from `start` to its ':' at `colon`.
    void check_key_length(size_t start, size_t colon) {
        size_t characters = 0;
        for (size_t i = start; i < colon; ++i) {
            if (is_line_break(m_text[i]))
                return;
            characters += utf8::starts_scalar(m_text[i]) ? 1 : 0;
        }
        if (characters > kKeyCharacters)
            add_fault(start, "implicit key longer than 1024 characters");
    }

    void add_fault(size_t offset, std::string_view what) {
        if (!m_input.m_fault)
            m_input.m_fault = ParserInput::Fault{offset, what};
    }

    // Where a plain scalar (or alias) that is a key ends, at its ':'.
    std::optional<size_t> plain_key_end(size_t p) const {
        for (; p < m_text.size() && !is_line_break(m_text[p]); ++p) {
            if (m_text[p] == ':' && ends_token(p + 1))
                return p;
            if (is_blank(m_text[p]) && at(p + 1) == '#')
                break;
        }
        return std::nullopt;
    }

    // Just past the quoted scalar beginning at `p`.
    size_t quoted(size_t p) const {
        char quote = m_text[p];
        for (++p; p < m_text.size(); ++p) {
            char c = m_text[p];
            if (quote == '"' && c == '\\') {
                ++p;
            } else if (c == quote) {
                if (quote == '\'' && at(p + 1) == '\'')
                    ++p;
                else
                    return p + 1;
            }
        }
        return m_text.size();
    }

    // Just past a plain scalar in a flow collection, which may go on over
    // lines.
    size_t plain_end(size_t p) const {
        while (p < m_text.size()) {
            char c = m_text[p];
            if (is_flow_indicator(c) || (c == ':' && ends_plain(p + 1)))
                return p;
            if (is_blank(c) || is_line_break(c)) {
                size_t next = p;
                while (next < m_text.size() &&
                       (is_blank(m_text[next]) || is_line_break(m_text[next])))
                    ++next;
                char after = at(next);
                if (next >= m_text.size() || after == '#' || is_flow_indicator(after) ||
                    (after == ':' && ends_plain(next + 1)))
                    return p;
                p = next;
                continue;
            }
            ++p;
        }
        return p;
    }

    // Just past the flow collection opening at `open`.
    size_t flow(size_t open) {
        size_t column = 0;
        for (size_t i = m_line_start; i < open; ++i)
            column += utf8::starts_scalar(m_text[i]) ? 1 : 0;
        // Broken lines go on further in than any block collection that
        // holds the collection.
        size_t indent = column + 1;
        bool breakable = indent <= kBrokenLine / 4;
        size_t line_start = open;
        std::vector<Level> levels;
        bool after_json_node = false;
        size_t p = open;
        while (p < m_text.size()) {
            char c = m_text[p];
            if (is_blank(c) || is_line_break(c)) {
                if (is_line_break(c))
                    line_start = p + 1;
                ++p;
                continue;
            }
            bool json_node = false;
            switch (c) {
            case '#': p = line_end(p); break;
            case '[':
            case '{':
                levels.push_back({p, false});
                if (levels.size() > static_cast<size_t>(kMaxYamlDepth)) {
                    keep_until(p + 1);
                    m_input.m_cut = true;
                    return m_text.size();
                }
                ++p;
                break;
            case ']':
            case '}':
                levels.pop_back();
                if (levels.empty())
                    return p + 1;
                json_node = true;
                ++p;
                break;
            case ',':
                levels.back().key_done = false;
                ++p;
                if (breakable && p - line_start >= kBrokenLine && may_break(levels, p)) {
                    put_break(p, indent);
                    line_start = p;
                }
                break;
            case '\'':
            case '"':
                p = quoted(p);
                json_node = true;
                break;
            default:
                if (c == ':' && (after_json_node || ends_plain(p + 1))) {
                    levels.back().key_done = true;
                    ++p;
                } else if (c == '?' && ends_token(p + 1)) {
                    ++p;
                } else if (c == '!' && at(p + 1) == '<') {
                    size_t close = m_text.find('>', p);
                    p = close == std::string_view::npos ? m_text.size() : close + 1;
                } else if (c == '!' || c == '&' || c == '*') {
                    while (!ends_plain(p))
                        ++p;
                } else {
                    p = plain_end(p);
                }
            }
            after_json_node = json_node;
        }
        return m_text.size();
    }

    // No implicit key of 1024 characters or fewer can span a line break
    // put in at `p`: each entry that could still be one began further back
    // (the one the outermost collection begins, and the one holding each
    // inner collection while it has not passed its ':').
    bool may_break(const std::vector<Level>& levels, size_t p) const {
        size_t latest = levels.front().opener;
        for (size_t k = levels.size() - 1; k-- > 0;) {
            if (!levels[k].key_done) {
                latest = levels[k + 1].opener;
                break;
            }
        }
        char next = at(p);
        return p - latest > kKeyBytes && p < m_text.size() && next != '#' && !is_line_break(next);
    }

    void put_break(size_t p, size_t indent) {
        keep_until(p);
        std::string& changed = *m_input.m_changed;
        size_t shift = m_input.m_breaks.empty() ? 0 : m_input.m_breaks.back().shift;
        m_input.m_breaks.push_back({p, changed.size(), indent, shift + 1 + indent});
        changed += '\n';
        changed.append(indent, ' ');
    }

    void keep_until(size_t end) {
        if (!m_input.m_changed) {
            m_input.m_changed.emplace();
            m_input.m_changed->reserve(m_text.size() + m_text.size() / 16 + 64);
        }
        m_input.m_changed->append(m_text.substr(m_copied, end - m_copied));
        m_copied = end;
    }

    ParserInput& m_input;
    std::string_view m_text;
    size_t m_copied = 0;
    size_t m_line_start = 0;
    // Lines indented more than this may go on with a scalar begun before.
    long m_open_bound = kNoneOpen;
    // How indented at least the block collection is that holds the node
    // the last line left empty, or -1.
    long m_empty_parent = -1;
    bool m_document_start = true;
    // Directives came since the last document marker.
    bool m_directives = false;
};

ParserInput::ParserInput(std::string_view part) : m_part(part) {
    InputScan(*this).run();
}

size_t ParserInput::original_offset(size_t offset) const {
    auto after = std::upper_bound(m_breaks.begin(), m_breaks.end(), offset,
                                  [](size_t at, const Break& item) { return at < item.offset; });
    if (after == m_breaks.begin())
        return offset;
    const Break& last = *std::prev(after);
    if (offset < last.offset + 1 + last.indent)
        return last.original;
    return offset - last.shift;
}

ParserInput::Place ParserInput::original_place(int line, int column) const {
    std::string_view read = text();
    int passed = 0;
    int current = 1;
    size_t i = 0;
    for (const Break& item : m_breaks) {
        for (; i < item.offset; ++i)
            if (read[i] == '\n' ||
                (read[i] == '\r' && (i + 1 == read.size() || read[i + 1] != '\n')))
                ++current;
        ++current;
        i = item.offset + 1;
        if (current > line)
            break;
        if (current == line) {
            // On the line the break begins: past its blanks, the part's
            // own characters from where it was put in.
            size_t at = item.original;
            for (int skip = column - 1 - static_cast<int>(item.indent); skip > 0; --skip) {
                if (at >= m_part.size() || is_line_break(m_part[at]))
                    break;
                ++at;
                while (at < m_part.size() && !utf8::starts_scalar(m_part[at]))
                    ++at;
            }
            return {0, 0, at};
        }
        ++passed;
    }
    return {line - passed, column, std::nullopt};
}

} // namespace tevo::stdlib::yaml
