#pragma once

// The one wrapper around the regular-expression engine. Everything that
// matches patterns (the match operator, replacement, splitting, the string
// library) goes through CompiledRegex, so the pattern dialect, the
// "contains no match" form and the iteration rules are decided here once.
//
// Matching is linear in the subject: the engine has no back-references and
// no look-around. The one look-ahead form scripts commonly write,
// "^(?!.*X)" ("the text contains no match of X"), is recognised when the
// pattern is compiled and answered with a search for X.

#include "common/result.h"

#include <cstddef>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace re2 {
class RE2;
}

namespace tevo {

// Byte offsets of one capture group in the subject; `matched` is false for
// a group that took no part in the match.
struct RegexSpan {
    size_t start = 0;
    size_t end = 0;
    bool matched = false;

    std::string_view text(std::string_view subject) const {
        return matched ? subject.substr(start, end - start) : std::string_view();
    }
    bool empty() const { return start == end; }
};

// Element 0 is the whole match, element k capture group k.
using RegexCaptures = std::vector<RegexSpan>;

class CompiledRegex {
public:
    enum class Encoding : uint8_t {
        Utf8,  // text patterns over text subjects: characters are code points
        Latin1 // byte patterns over byte subjects: every byte is one character
    };
    struct Options {
        bool case_insensitive = false;
        Encoding encoding = Encoding::Utf8;
    };

    // Compiles a pattern. A pattern the engine rejects fails with the
    // runtime error "invalid regexp: {}" and the engine's description.
    static Result<std::shared_ptr<const CompiledRegex>> compile(std::string_view pattern,
                                                                Options options);

    // Reads the flag letters of a Regexp: "i" switches case-insensitivity on,
    // every other letter means nothing here.
    static Options options_for_flags(std::string_view flags);

    ~CompiledRegex();
    CompiledRegex(const CompiledRegex&) = delete;
    CompiledRegex& operator=(const CompiledRegex&) = delete;

    // The number of capture groups, named groups included.
    size_t group_count() const;
    // The number of the group with this name, if there is one.
    std::optional<size_t> group_index(std::string_view name) const;
    const std::map<std::string, int>& named_groups() const;

    // True when the pattern is the "contains no match of X" form.
    bool is_absence_form() const { return m_absence_form; }

    // Whether the pattern matches anywhere in the subject.
    bool matches(std::string_view subject) const;

    // The leftmost-first match that starts at or after `start` (a byte
    // offset); the text before `start` still counts as context for "^",
    // "\b" and the like. On success `captures` holds group_count() + 1 spans.
    bool find(std::string_view subject, size_t start, RegexCaptures& captures) const;

    // The offset one character past `position`: where a search resumes after
    // an empty match so that it never splits a character.
    size_t step_past(std::string_view subject, size_t position) const;

private:
    CompiledRegex() = default;

    std::unique_ptr<re2::RE2> m_engine;
    Encoding m_encoding = Encoding::Utf8;
    bool m_absence_form = false;
};

// Successive matches from left to right: each search resumes where the
// previous match ended, and an empty match that begins exactly where the
// previous match ended is skipped. The subject must outlive the iterator.
class RegexMatches {
public:
    RegexMatches(const CompiledRegex& regex, std::string_view subject)
        : m_regex(regex), m_subject(subject) {}

    bool next(RegexCaptures& captures);

private:
    const CompiledRegex& m_regex;
    std::string_view m_subject;
    size_t m_position = 0;
    std::optional<size_t> m_last_end;
};

namespace regex_syntax {

// The pattern in the engine's dialect: "(?<name>" becomes "(?P<name>".
// Escapes, quoted runs and character classes are left alone.
std::string translate(std::string_view pattern);

// X when the pattern is exactly "^(?!.*X)" with the look-ahead group closing
// at the last byte; nothing otherwise.
std::optional<std::string_view> absence_body(std::string_view pattern);

} // namespace regex_syntax

} // namespace tevo
