#pragma once

// The CSV record parser: walks a text record by record under a dialect.
// A quoted field may span lines and keeps its line breaks as written;
// outside quotes LF, CR LF and a lone CR each end a line. Line numbers
// count physical lines from 1. Records come out as views of their fields,
// valid until the next record.

#include "runtime/stdlib/csv/csv_config.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tevo::stdlib::csv {

// The first malformed spot: its physical line and what is wrong.
struct CsvError {
    uint64_t line = 0;
    std::string text;
    // "line {}: {}"
    std::string message() const;
};

// At most this many fields are decoded from one text: past it decoding
// stops with an error rather than exhausting memory.
inline constexpr uint64_t kMaxDecodedFields = uint64_t{1} << 26;

class CsvParser {
public:
    CsvParser(const CsvConfig& config, std::string_view text);

    // The next record's fields: false at the end of the text or at the
    // first error, which `error` then holds.
    bool next(std::vector<std::string_view>& fields);
    const std::optional<CsvError>& error() const { return m_error; }

private:
    struct FieldRef {
        bool in_scratch;
        size_t offset;
        size_t length;
    };

    bool skip_line_here() const;
    void skip_line();
    bool parse_record();
    bool record_ends_here();
    size_t scan_unquoted(size_t from) const;
    void add_piece(size_t offset, size_t length);
    void start_field();
    void end_field();
    size_t break_length(size_t at) const;
    bool matches(size_t at, std::string_view what) const {
        return m_text.compare(at, what.size(), what) == 0;
    }
    void fail(uint64_t line, std::string text);

    const CsvConfig& m_config;
    std::string_view m_text;
    std::string m_sep;
    std::string m_quote;
    std::string m_comment;
    bool m_special[256] = {};
    size_t m_pos = 0;
    uint64_t m_line = 1;
    bool m_done = false;
    uint64_t m_field_count = 0;
    std::optional<CsvError> m_error;

    std::vector<FieldRef> m_fields;
    std::string m_scratch;
    // The field being read: its first piece stays a view of the text;
    // a second piece moves both into the scratch buffer.
    size_t m_pieces = 0;
    FieldRef m_current{};
};

} // namespace tevo::stdlib::csv
