#include "runtime/stdlib/db/pg_placeholders.h"

namespace tevo::stdlib::db {

namespace {

bool is_identifier_start(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' ||
           static_cast<unsigned char>(c) >= 0x80;
}

bool is_identifier_part(char c) {
    return is_identifier_start(c) || (c >= '0' && c <= '9') || c == '$';
}

// The end of a quoted stretch that opens at `at` with `quote`; a doubled
// quote stays inside, and so does a backslash-escaped one when
// `backslashes` holds.
size_t quoted_end(std::string_view sql, size_t at, char quote, bool backslashes) {
    for (size_t i = at + 1; i < sql.size(); ++i) {
        if (backslashes && sql[i] == '\\') {
            ++i;
            continue;
        }
        if (sql[i] != quote)
            continue;
        if (i + 1 < sql.size() && sql[i + 1] == quote) {
            ++i;
            continue;
        }
        return i + 1;
    }
    return sql.size();
}

size_t block_comment_end(std::string_view sql, size_t at) {
    size_t depth = 0;
    for (size_t i = at; i + 1 < sql.size(); ++i) {
        if (sql[i] == '/' && sql[i + 1] == '*') {
            ++depth;
            ++i;
        } else if (sql[i] == '*' && sql[i + 1] == '/') {
            ++i;
            if (--depth == 0)
                return i + 1;
        }
    }
    return sql.size();
}

// The tag of a dollar quote opening at `at` ("$$" or "$tag$"), if one does.
std::string_view dollar_tag(std::string_view sql, size_t at) {
    size_t i = at + 1;
    if (i < sql.size() && is_identifier_start(sql[i]))
        while (i < sql.size() && is_identifier_part(sql[i]) && sql[i] != '$')
            ++i;
    if (i < sql.size() && sql[i] == '$')
        return sql.substr(at, i + 1 - at);
    return {};
}

} // namespace

std::string number_placeholders(std::string_view sql) {
    std::string out;
    out.reserve(sql.size() + 8);
    unsigned number = 0;
    size_t i = 0;
    while (i < sql.size()) {
        char c = sql[i];
        bool after_word = i > 0 && is_identifier_part(sql[i - 1]);
        size_t end = i + 1;
        if (c == '\'') {
            bool escapes = i > 0 && (sql[i - 1] == 'E' || sql[i - 1] == 'e') &&
                           !(i > 1 && is_identifier_part(sql[i - 2]));
            end = quoted_end(sql, i, '\'', escapes);
        } else if (c == '"') {
            end = quoted_end(sql, i, '"', false);
        } else if (c == '-' && i + 1 < sql.size() && sql[i + 1] == '-') {
            end = sql.find('\n', i);
            end = end == std::string_view::npos ? sql.size() : end;
        } else if (c == '/' && i + 1 < sql.size() && sql[i + 1] == '*') {
            end = block_comment_end(sql, i);
        } else if (c == '$' && !after_word) {
            if (std::string_view tag = dollar_tag(sql, i); !tag.empty()) {
                size_t close = sql.find(tag, i + tag.size());
                end = close == std::string_view::npos ? sql.size() : close + tag.size();
            }
        } else if (c == '?') {
            out += '$';
            out += std::to_string(++number);
            ++i;
            continue;
        }
        out.append(sql.substr(i, end - i));
        i = end;
    }
    return out;
}

} // namespace tevo::stdlib::db
