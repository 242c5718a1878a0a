/*
 * Compiles script patterns with RE2 and reports matches as byte offsets into the subject.
 * compile() first lets absence_body() look for the negated look-ahead form, which RE2 cannot
 * parse; when it is found, only the inner X is compiled, and matches() and find() turn the
 * engine's answer round. Rewriting and recognition both step through the pattern with skip_atom(),
 * so they agree on which parentheses are syntax. RegexMatches::next() calls find() repeatedly and
 * keeps the resume position and the last match's end between calls.
 */
#include "runtime/regex/regex.h"

#include <absl/container/inlined_vector.h>
#include <fmt/format.h>
#include <re2/re2.h>

namespace tevo {

namespace {

// Bounds the engine's compiled program and its lazily built automata per
// pattern; a pattern that needs more fails to compile instead of taking
// the process's memory.
constexpr int64_t kMaxEngineMemory = 32 << 20;

constexpr std::string_view kAbsencePrefix = "^(?!.*";

// Gives the index just past the "]" that closes the class opened at `i`, or the pattern's size if
// none does. For "[^]a]" at 0, j passes "^" and the first "]", then stops at the last one and
// gives 5.
size_t skip_class(std::string_view p, size_t i) {
    size_t j = i + 1;
    if (j < p.size() && p[j] == '^')
        ++j;
    // A "]" right after the opening bracket is a member, not the end.
    if (j < p.size() && p[j] == ']')
        ++j;
    while (j < p.size()) {
        if (p[j] == '\\') {
            j += 2;
            continue;
        }
        // The "]" of a named class such as "[:alpha:]" belongs to it, so "[[:alpha:]_]" ends only
        // at its last bracket.
        if (p[j] == '[' && j + 1 < p.size() && p[j + 1] == ':') {
            size_t close = p.find(":]", j + 2);
            if (close != std::string_view::npos) {
                j = close + 2;
                continue;
            }
        }
        if (p[j] == ']')
            return j + 1;
        ++j;
    }
    return p.size();
}

// The index just past the atom at `i` when it is an escape, a quoted run or
// a character class, whose bytes never count as group syntax; i + 1 for
// every other byte.
size_t skip_atom(std::string_view p, size_t i) {
    if (p[i] == '\\') {
        if (i + 1 < p.size() && p[i + 1] == 'Q') {
            size_t end = p.find("\\E", i + 2);
            return end == std::string_view::npos ? p.size() : end + 2;
        }
        // A lone backslash at the end would otherwise give an index beyond the pattern.
        return std::min(i + 2, p.size());
    }
    if (p[i] == '[')
        return skip_class(p, i);
    return i + 1;
}

re2::StringPiece piece(std::string_view text) {
    return re2::StringPiece(text.data(), text.size());
}

// An empty view may have no storage; matched empty groups are told from
// unmatched ones by their pointer, so the subject always needs one.
std::string_view anchored(std::string_view subject) {
    return subject.data() ? subject : std::string_view("", 0);
}

} // namespace

namespace regex_syntax {

std::string translate(std::string_view pattern) {
    std::string out;
    out.reserve(pattern.size() + 4);
    for (size_t i = 0; i < pattern.size();) {
        // Look-behinds "(?<=" and "(?<!" also start with these bytes and must not become named
        // groups; they are copied as written and the engine rejects them.
        if (pattern.compare(i, 3, "(?<") == 0 && i + 3 < pattern.size() && pattern[i + 3] != '=' &&
            pattern[i + 3] != '!') {
            out += "(?P<";
            i += 3;
            continue;
        }
        size_t next = skip_atom(pattern, i);
        out.append(pattern.substr(i, next - i));
        i = next;
    }
    return out;
}

std::optional<std::string_view> absence_body(std::string_view pattern) {
    // The last byte may still be an escaped ")", as in "^(?!.*a\)", so the walk below has to
    // confirm that it closes the look-ahead.
    if (pattern.size() <= kAbsencePrefix.size() || !pattern.starts_with(kAbsencePrefix) ||
        pattern.back() != ')')
        return std::nullopt;
    int depth = 1; // the look-ahead group opened at index 1
    for (size_t i = kAbsencePrefix.size(); i < pattern.size(); i = skip_atom(pattern, i)) {
        if (pattern[i] == '(') {
            ++depth;
        } else if (pattern[i] == ')' && --depth == 0) {
            // In "^(?!.*a)(b)" the look-ahead closes at index 7 of 11 bytes, so more pattern
            // follows and this is not the form.
            if (i + 1 != pattern.size())
                return std::nullopt;
            return pattern.substr(kAbsencePrefix.size(), i - kAbsencePrefix.size());
        }
    }
    return std::nullopt;
}

} // namespace regex_syntax

// Defined here since the header only declares RE2, and deleting m_engine needs the complete type.
CompiledRegex::~CompiledRegex() = default;

CompiledRegex::Options CompiledRegex::options_for_flags(std::string_view flags) {
    Options options;
    options.case_insensitive = flags.find('i') != std::string_view::npos;
    return options;
}

Result<std::shared_ptr<const CompiledRegex>> CompiledRegex::compile(std::string_view pattern,
                                                                    Options options) {
    std::optional<std::string_view> absence = regex_syntax::absence_body(pattern);
    std::string engine_pattern = regex_syntax::translate(absence ? *absence : pattern);

    RE2::Options engine_options;
    engine_options.set_log_errors(false);
    engine_options.set_case_sensitive(!options.case_insensitive);
    engine_options.set_encoding(options.encoding == Encoding::Latin1 ? RE2::Options::EncodingLatin1
                                                                     : RE2::Options::EncodingUTF8);
    engine_options.set_max_mem(kMaxEngineMemory);

    auto engine = std::make_unique<RE2>(piece(engine_pattern), engine_options);
    if (!engine->ok())
        return TevoCoreError::runtime(fmt::format("invalid regexp: {}", engine->error()));

    std::shared_ptr<CompiledRegex> compiled(new CompiledRegex());
    compiled->m_engine = std::move(engine);
    compiled->m_encoding = options.encoding;
    compiled->m_absence_form = absence.has_value();
    return std::shared_ptr<const CompiledRegex>(std::move(compiled));
}

// Leaves out the whole match, hence the extra slot in find(). For the absence form it counts X's
// groups, which stay unmatched.
size_t CompiledRegex::group_count() const {
    return static_cast<size_t>(m_engine->NumberOfCapturingGroups());
}

const std::map<std::string, int>& CompiledRegex::named_groups() const {
    return m_engine->NamedCapturingGroups();
}

std::optional<size_t> CompiledRegex::group_index(std::string_view name) const {
    const auto& groups = named_groups();
    auto found = groups.find(std::string(name));
    if (found == groups.end())
        return std::nullopt;
    return static_cast<size_t>(found->second);
}

bool CompiledRegex::matches(std::string_view subject) const {
    subject = anchored(subject);
    bool found = m_engine->Match(piece(subject), 0, subject.size(), RE2::UNANCHORED, nullptr, 0);
    return m_absence_form ? !found : found;
}

bool CompiledRegex::find(std::string_view subject, size_t start, RegexCaptures& captures) const {
    subject = anchored(subject);
    size_t slots = group_count() + 1;
    captures.assign(slots, RegexSpan{});
    // A start equal to the size is allowed, since an empty match can sit at the end; step_past()
    // can return one more than that.
    if (start > subject.size())
        return false;

    if (m_absence_form) {
        // The whole form matches the empty text at the start of a subject in
        // which X matches nowhere, and nowhere else.
        if (start != 0 ||
            m_engine->Match(piece(subject), 0, subject.size(), RE2::UNANCHORED, nullptr, 0))
            return false;
        captures[0] = RegexSpan{0, 0, true};
        return true;
    }

    absl::InlinedVector<re2::StringPiece, 8> pieces(slots);
    if (!m_engine->Match(piece(subject), start, subject.size(), RE2::UNANCHORED, pieces.data(),
                         static_cast<int>(slots)))
        return false;
    // A null pointer marks a group that took no part, so its span keeps matched = false. "(a)|(b)"
    // on "xb" gives {1, 2} for the whole match and group 2, and leaves group 1 unmatched.
    for (size_t i = 0; i < slots; ++i) {
        if (!pieces[i].data())
            continue;
        size_t offset = static_cast<size_t>(pieces[i].data() - subject.data());
        captures[i] = RegexSpan{offset, offset + pieces[i].size(), true};
    }
    return true;
}

size_t CompiledRegex::step_past(std::string_view subject, size_t position) const {
    ++position;
    // UTF-8 continuation bytes have the top bits 10, so a two-byte character C3 A9 at 0 gives 2;
    // under Latin1 it would give 1.
    if (m_encoding == Encoding::Utf8)
        while (position < subject.size() &&
               (static_cast<unsigned char>(subject[position]) & 0xC0) == 0x80)
            ++position;
    return position;
}

// Traced for "a*" on "baac": empty at 0, then 1 to 3; the empty match at 3 touches the previous
// end and is skipped; then empty at 4, and position 5 ends the loop.
bool RegexMatches::next(RegexCaptures& captures) {
    while (m_position <= m_subject.size()) {
        if (!m_regex.find(m_subject, m_position, captures)) {
            m_position = m_subject.size() + 1;
            return false;
        }
        const RegexSpan& whole = captures[0];
        if (whole.empty()) {
            // Moves on before the skip test, or `continue` would find the same empty match
            // forever.
            m_position = m_regex.step_past(m_subject, whole.end);
            if (m_last_end == whole.end)
                continue;
        } else {
            m_position = whole.end;
        }
        m_last_end = whole.end;
        return true;
    }
    return false;
}

} // namespace tevo
