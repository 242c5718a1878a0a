#pragma once

// The replacement text of `replace`, read once per call: "$$" is one "$";
// "${name}" and "$name" (the longest run of ASCII letters, digits and "_")
// refer to a capture group, by number when the name is decimal digits with
// an optional leading "+" (0 is the whole match), else by name. A group
// that does not exist or took no part in the match gives nothing; a "$"
// that starts no reference is an ordinary character.

#include "runtime/stdlib/sdk/regexes.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tevo::stdlib::string {

class ReplacementTemplate {
public:
    // The template's text must outlive the result.
    static ReplacementTemplate parse(std::string_view text, const CompiledRegex& regex);

    // The number of bytes expand appends for this match.
    size_t expanded_size(const RegexCaptures& captures) const;
    // The most it can append for any match in a subject of this size.
    uint64_t largest_size(size_t subject_size) const;
    void expand(std::string_view subject, const RegexCaptures& captures, std::string& out) const;

private:
    static constexpr size_t kLiteral = SIZE_MAX;
    static constexpr size_t kNoGroup = SIZE_MAX - 1;

    // A piece of the template's text, or a group's text.
    struct Part {
        std::string_view literal;
        size_t group = kLiteral;
    };

    void add_literal(std::string_view piece);
    void add_group(size_t group);

    std::vector<Part> m_parts;
    // For sizes: the literal bytes, and how often each group is used.
    size_t m_literal_bytes = 0;
    std::vector<size_t> m_group_uses;
    size_t m_group_references = 0;
};

} // namespace tevo::stdlib::string
