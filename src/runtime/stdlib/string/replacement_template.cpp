/*
 * Parses a replacement text into a list of literal pieces and group references, then measures or
 * writes its expansion for a match. Parsing resolves names against the regex once, so expansion
 * only walks the list. While parsing, running totals of literal bytes and group uses are kept,
 * from which sizes are computed without building text. The literals are views into the template's
 * text, not copies.
 */
#include "runtime/stdlib/string/replacement_template.h"

#include <optional>

namespace tevo::stdlib::string {

namespace {

bool is_name_byte(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// The group number a name of decimal digits gives; nothing for any other
// name. A number too large for any group gives one past them all.
std::optional<size_t> group_number(std::string_view name, size_t group_count) {
    if (name.starts_with('+'))
        name.remove_prefix(1);
    // A lone "+" ends up empty here and is looked up as a group name instead.
    if (name.empty())
        return std::nullopt;
    size_t number = 0;
    for (char c : name) {
        if (c < '0' || c > '9')
            return std::nullopt;
        // Clamping at each digit prevents overflow and never falls back into range: with 3 groups,
        // "999" goes 4, 4, 4.
        number = std::min(number * 10 + static_cast<size_t>(c - '0'), group_count + 1);
    }
    return number;
}

} // namespace

void ReplacementTemplate::add_literal(std::string_view piece) {
    m_literal_bytes += piece.size();
    // A piece that directly follows the last literal in memory extends it, so "a $ b" becomes one
    // part. In "a$$b" the skipped "$" leaves a gap, so "b" starts a new part.
    if (!m_parts.empty() && m_parts.back().group == kLiteral &&
        m_parts.back().literal.data() + m_parts.back().literal.size() == piece.data()) {
        Part& last = m_parts.back();
        last.literal = std::string_view(last.literal.data(), last.literal.size() + piece.size());
        return;
    }
    m_parts.push_back(Part{piece, kLiteral});
}

void ReplacementTemplate::add_group(size_t group) {
    m_parts.push_back(Part{{}, group});
    // kNoGroup is far beyond the use counts, so it must return before indexing them.
    if (group == kNoGroup)
        return;
    ++m_group_uses[group];
    ++m_group_references;
}

ReplacementTemplate ReplacementTemplate::parse(std::string_view text, const CompiledRegex& regex) {
    ReplacementTemplate parsed;
    size_t groups = regex.group_count();
    // One more than the groups, since entry 0 counts the whole match.
    parsed.m_group_uses.assign(groups + 1, 0);
    auto refer = [&](std::string_view name) {
        size_t group = kNoGroup;
        // A number past the last group stays kNoGroup and isn't tried as a name.
        if (std::optional<size_t> number = group_number(name, groups)) {
            if (*number <= groups)
                group = *number;
        } else if (std::optional<size_t> named = regex.group_index(name)) {
            group = *named;
        }
        parsed.add_group(group);
    };

    size_t i = 0;
    while (i < text.size()) {
        size_t dollar = text.find('$', i);
        if (dollar == std::string_view::npos) {
            parsed.add_literal(text.substr(i));
            break;
        }
        if (dollar > i)
            parsed.add_literal(text.substr(i, dollar - i));
        i = dollar + 1;
        if (i < text.size() && text[i] == '$') {
            parsed.add_literal(text.substr(dollar, 1));
            ++i;
            continue;
        }
        if (i < text.size() && text[i] == '{') {
            size_t close = text.find('}', i + 1);
            if (close != std::string_view::npos) {
                refer(text.substr(i + 1, close - i - 1));
                i = close + 1;
                continue;
            }
        } else {
            size_t end = i;
            while (end < text.size() && is_name_byte(text[end]))
                ++end;
            if (end > i) {
                refer(text.substr(i, end - i));
                i = end;
                continue;
            }
        }
        // Reached when the "$" starts no reference, including "${" without a closing brace. Only
        // the "$" is consumed; the scan goes on right after it.
        parsed.add_literal(text.substr(dollar, 1));
    }
    return parsed;
}

size_t ReplacementTemplate::expanded_size(const RegexCaptures& captures) const {
    size_t size = m_literal_bytes;
    for (size_t group = 0; group < m_group_uses.size() && group < captures.size(); ++group)
        if (m_group_uses[group] && captures[group].matched)
            size += m_group_uses[group] * (captures[group].end - captures[group].start);
    return size;
}

uint64_t ReplacementTemplate::largest_size(size_t subject_size) const {
    // Assumes each reference takes the whole subject: two references and no literals in a 10-byte
    // subject give 20.
    return m_literal_bytes + static_cast<uint64_t>(m_group_references) * subject_size;
}

void ReplacementTemplate::expand(std::string_view subject, const RegexCaptures& captures,
                                 std::string& out) const {
    for (const Part& part : m_parts) {
        if (part.group == kLiteral)
            out += part.literal;
        else if (part.group < captures.size())
            out += captures[part.group].text(subject);
    }
}

} // namespace tevo::stdlib::string
