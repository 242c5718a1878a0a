/*
 * Splits CSV text into records in one forward pass, one record for each successful call of next().
 * That call first drops lines to be skipped, then parse_record() notes each field as an offset and
 * a length, either in the text or, when it has several pieces, in a scratch buffer. next() makes
 * the string views only once the record is complete, because the scratch buffer may move while it
 * grows. Position, line number and field count carry over between calls, and an error or the end
 * of the text stops the parser for good. Config and text are not copied, so both must outlive it.
 */
#include "runtime/stdlib/csv/csv_parser.h"

#include "common/utf8.h"

#include <cstring>
#include <fmt/format.h>

namespace tevo::stdlib::csv {

std::string CsvError::message() const {
    return fmt::format("line {}: {}", line, text);
}

namespace {

// The text without one line break at its end.
std::string_view without_final_break(std::string_view text) {
    // CR LF is tested first: it also ends in LF, and cutting one byte would leave a CR that counts
    // as a further line break. A text ending in two LFs keeps one, so its empty last line is still
    // seen.
    if (text.ends_with("\r\n"))
        text.remove_suffix(2);
    else if (text.ends_with('\n') || text.ends_with('\r'))
        text.remove_suffix(1);
    return text;
}

} // namespace

CsvParser::CsvParser(const CsvConfig& config, std::string_view text)
    : m_config(config), m_text(without_final_break(text)), m_sep(utf8::encode(config.sep_char)),
      m_quote(utf8::encode(config.quote_char)) {
    if (config.comment_char)
        m_comment = utf8::encode(*config.comment_char);
    // Only the first byte of the separator and of the quote is marked, so a marked byte is just a
    // candidate and matches() must confirm the whole sequence.
    for (unsigned char byte :
         {static_cast<unsigned char>(m_sep[0]), static_cast<unsigned char>(m_quote[0]),
          static_cast<unsigned char>('\n'), static_cast<unsigned char>('\r')})
        m_special[byte] = true;
}

size_t CsvParser::break_length(size_t at) const {
    if (at >= m_text.size())
        return 0;
    if (m_text[at] == '\n')
        return 1;
    if (m_text[at] == '\r')
        return at + 1 < m_text.size() && m_text[at + 1] == '\n' ? 2 : 1;
    return 0;
}

bool CsvParser::skip_line_here() const {
    if (m_line - 1 < m_config.skip_lines)
        return true;
    bool empty = m_pos == m_text.size() || break_length(m_pos) > 0;
    if (empty)
        return m_config.skip_empty_rows;
    return !m_comment.empty() && matches(m_pos, m_comment);
}

void CsvParser::skip_line() {
    while (m_pos < m_text.size() && m_text[m_pos] != '\n' && m_text[m_pos] != '\r')
        ++m_pos;
    size_t length = break_length(m_pos);
    if (length == 0) {
        m_done = true; // the last line
        return;
    }
    m_pos += length;
    ++m_line;
}

void CsvParser::fail(uint64_t line, std::string text) {
    m_error = CsvError{line, std::move(text)};
    m_done = true;
}

void CsvParser::start_field() {
    m_pieces = 0;
    m_current = FieldRef{false, m_pos, 0};
}

// The quoted text "a""b" has the pieces a, a quote and b: the first stays a view, the second
// copies a to scratch and adds the quote, the third only adds b, for a length of 3. This works
// because no other field writes to scratch before the current one ends.
void CsvParser::add_piece(size_t offset, size_t length) {
    if (length == 0)
        return;
    if (m_pieces == 0) {
        m_current = FieldRef{false, offset, length};
    } else {
        if (!m_current.in_scratch) {
            size_t start = m_scratch.size();
            m_scratch.append(m_text, m_current.offset, m_current.length);
            m_current = FieldRef{true, start, m_current.length};
        }
        m_scratch.append(m_text, offset, length);
        m_current.length += length;
    }
    ++m_pieces;
}

void CsvParser::end_field() {
    m_fields.push_back(m_pieces == 0 ? FieldRef{false, 0, 0} : m_current);
    ++m_field_count;
}

size_t CsvParser::scan_unquoted(size_t from) const {
    const char* data = m_text.data();
    size_t end = m_text.size();
    while (from < end && !m_special[static_cast<unsigned char>(data[from])])
        ++from;
    return from;
}

// At the end of the text or of a line, the field and the record end.
bool CsvParser::record_ends_here() {
    if (m_pos == m_text.size()) {
        end_field();
        m_done = true;
        return true;
    }
    if (size_t line_break = break_length(m_pos)) {
        end_field();
        m_pos += line_break;
        ++m_line;
        return true;
    }
    return false;
}

// One record from m_pos; false when it ended in an error.
bool CsvParser::parse_record() {
    m_fields.clear();
    m_scratch.clear();
    start_field();
    size_t end = m_text.size();
    for (;;) {
        // Unquoted: runs of ordinary bytes, up to a quote, a separator or
        // a line break.
        size_t stop = scan_unquoted(m_pos);
        add_piece(m_pos, stop - m_pos);
        m_pos = stop;
        if (record_ends_here())
            return true;
        if (matches(m_pos, m_quote)) {
            // Kept because m_line moves on over line breaks inside the quotes, while the error
            // names the line of the opening quote.
            uint64_t opened_on = m_line;
            m_pos += m_quote.size();
            // Inside quotes everything but the quote is kept as written,
            // line breaks included.
            for (;;) {
                size_t found = m_text.find(m_quote, m_pos);
                size_t run_end = found == std::string_view::npos ? end : found;
                for (size_t i = m_pos; i < run_end; ++i)
                    if (m_text[i] == '\n' ||
                        (m_text[i] == '\r' && (i + 1 >= end || m_text[i + 1] != '\n')))
                        ++m_line;
                add_piece(m_pos, run_end - m_pos);
                if (found == std::string_view::npos) {
                    fail(opened_on, "unterminated quoted field");
                    return false;
                }
                m_pos = found + m_quote.size();
                if (matches(m_pos, m_quote)) {
                    add_piece(m_pos, m_quote.size());
                    m_pos += m_quote.size();
                    continue;
                }
                break;
            }
            if (record_ends_here())
                return true;
            if (!matches(m_pos, m_sep)) {
                fail(m_line, "unexpected character after closing quote");
                return false;
            }
        } else if (!matches(m_pos, m_sep)) {
            // The first byte of a longer separator or quote, alone.
            add_piece(m_pos, 1);
            // With the separator § (bytes C2 A7), the character © (C2 A9) stops the scan at C2;
            // that byte is added alone and the scan goes on at A9 in the same field.
            ++m_pos;
            continue;
        }
        end_field();
        // m_field_count covers the whole text, not one record. A separator promises one more
        // field, so reaching the limit here is already too many; the last field of a record has no
        // separator after it and is checked in next().
        if (m_field_count >= kMaxDecodedFields) {
            fail(m_line, fmt::format("too many fields: more than {}", kMaxDecodedFields));
            return false;
        }
        m_pos += m_sep.size();
        start_field();
    }
}

bool CsvParser::next(std::vector<std::string_view>& fields) {
    while (!m_done && skip_line_here())
        skip_line();
    if (m_done)
        return false;
    if (!parse_record())
        return false;
    if (m_field_count > kMaxDecodedFields) {
        fail(m_line, fmt::format("too many fields: more than {}", kMaxDecodedFields));
        return false;
    }
    fields.clear();
    for (const FieldRef& field : m_fields)
        fields.emplace_back(field.in_scratch
                                ? std::string_view(m_scratch).substr(field.offset, field.length)
                                : m_text.substr(field.offset, field.length));
    return true;
}

} // namespace tevo::stdlib::csv
