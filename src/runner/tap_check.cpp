/*
 * Judges a script's TAP output line by line, whatever the sizes of the pieces it arrives in.
 * TapCheck::feed cuts the pieces into lines and check_line updates the plan, the test count and
 * the failure flag; finish takes in an unended last line, then turns that state into the verdict.
 * The counts are not reset, so one TapCheck serves one output, with finish called after the last
 * feed.
 */
#include "runner/tap_check.h"

#include "common/utf8.h"
#include "common/white_space.h"

#include <charconv>
#include <cstdint>
#include <fmt/format.h>

namespace tevo {

namespace {

bool is_ascii_space(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r';
}

// "word" alone or followed by ASCII white space.
bool starts_test_line(std::string_view line, std::string_view word) {
    return line.starts_with(word) &&
           (line.size() == word.size() || is_ascii_space(line[word.size()]));
}

bool equals_ignoring_ascii_case(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; };
        if (lower(a[i]) != lower(b[i]))
            return false;
    }
    return true;
}

// The number of a well-formed plan line ("1.." digits, then the end or a
// separator), or nothing.
std::optional<uint64_t> plan_of(std::string_view line) {
    // The caller has already matched "1..", so the line holds at least three characters.
    std::string_view rest = line.substr(3);
    size_t digits = 0;
    while (digits < rest.size() && rest[digits] >= '0' && rest[digits] <= '9')
        ++digits;
    if (digits == 0)
        return std::nullopt;
    // "1..3 # note" gives 3, while "1..3abc" is malformed.
    if (digits < rest.size() && !is_ascii_space(rest[digits]) && rest[digits] != '#')
        return std::nullopt;
    uint64_t plan = 0;
    auto [end, error] = std::from_chars(rest.data(), rest.data() + digits, plan);
    // A number too large for 64 bits ends up here and counts as malformed too.
    if (error != std::errc())
        return std::nullopt;
    return plan;
}

} // namespace

bool has_tap_directive(std::string_view line, std::string_view directive) {
    size_t hash = line.find('#');
    while (hash != std::string_view::npos) {
        std::string_view piece = line.substr(hash + 1);
        size_t next = piece.find('#');
        if (next != std::string_view::npos)
            piece = piece.substr(0, next);
        std::u32string chars = utf8::decode_lossy(piece);
        size_t start = 0;
        while (start < chars.size() && is_white_space(chars[start]))
            ++start;
        size_t end = start;
        while (end < chars.size() && !is_white_space(chars[end]))
            ++end;
        std::string word = utf8::encode(std::u32string_view(chars).substr(start, end - start));
        if (equals_ignoring_ascii_case(word, directive))
            return true;
        hash = line.find('#', hash + 1);
    }
    return false;
}

TapResult analyse_tap(std::string_view output) {
    TapCheck check;
    check.feed(output);
    return check.finish();
}

void TapCheck::feed(std::string_view output) {
    for (;;) {
        size_t newline = output.find('\n');
        if (newline == std::string_view::npos) {
            // Feeding "ok 1\nnot o" checks "ok 1" and keeps "not o"; a following "k 2\n" completes
            // it as "not ok 2".
            m_partial_line += output;
            return;
        }
        std::string_view line = output.substr(0, newline);
        output.remove_prefix(newline + 1);
        if (!m_partial_line.empty()) {
            m_partial_line += line;
            line = m_partial_line;
        }
        if (line.ends_with('\r'))
            line.remove_suffix(1);
        check_line(line);
        // Cleared only after the check, because the line may be a view into this buffer.
        m_partial_line.clear();
    }
}

void TapCheck::check_line(std::string_view line) {
    if (line.empty() || is_ascii_space(line[0]))
        return;
    if (line.starts_with("1..")) {
        if (std::optional<uint64_t> number = plan_of(line)) {
            if (m_plan)
                m_message = "bad TAP plan: multiple top-level plans";
            else
                m_plan = number;
        } else {
            m_message = "bad TAP plan: malformed top-level plan";
        }
    }
    if (starts_test_line(line, "ok")) {
        ++m_count;
    } else if (starts_test_line(line, "not ok")) {
        ++m_count;
        // An excused failure still counts towards the plan but does not fail the script.
        if (!has_tap_directive(line, "TODO") && !has_tap_directive(line, "SKIP"))
            m_failed = true;
    }
}

TapResult TapCheck::finish() {
    // A last line without a line feed counts as it stands.
    if (!m_partial_line.empty()) {
        std::string line = std::move(m_partial_line);
        m_partial_line.clear();
        check_line(line);
    }
    // A plan error outranks failed tests, and of several the last one found is reported.
    if (m_message)
        return {std::move(m_message), false};
    if (!m_plan)
        return {"bad TAP plan: missing top-level plan", false};
    // Compared only at the end, so the plan may stand before or after the tests; "1..0" with no
    // tests passes.
    if (*m_plan != m_count)
        return {fmt::format("bad TAP plan: planned {} top-level tests, saw {}", *m_plan, m_count),
                false};
    return {std::nullopt, !m_failed};
}

} // namespace tevo
