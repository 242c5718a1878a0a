#pragma once

// The text libfyaml is given to read. libfyaml keeps every token of a line
// queued while an implicit key could still begin before them, however long
// the line (YAML 1.2 ends a key at 1024 characters): a long one-line flow
// collection costs it hundreds of bytes a token, and deep flow nesting costs
// it the whole line before the first event. A linear scan finds the flow
// collections that surely are ones, following block structure only as far
// as it can be sure of it (nothing in a scalar or a comment is taken for a
// bracket), and
// - ends the text right after an opening bracket nested deeper than the
//   reader allows, so that the reader refuses it at once;
// - breaks their long lines after a comma where no key shorter than 1024
//   characters can span the break (a line break there is white space).
// On the way it finds what libfyaml takes but YAML 1.2 does not: an
// implicit key of a block mapping longer than 1024 characters, and
// directives not followed by "---".

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tevo::stdlib::yaml {

class ParserInput {
public:
    explicit ParserInput(std::string_view part);

    // What libfyaml reads.
    std::string_view text() const { return m_changed ? std::string_view(*m_changed) : m_part; }
    // The text ends where nesting grows deeper than the reader allows.
    bool cut() const { return m_cut; }

    // The first fault found, and where in the part.
    struct Fault {
        size_t offset = 0;
        std::string_view what;
    };
    const std::optional<Fault>& fault() const { return m_fault; }

    // The offset in the part of an offset in text(); a put-in line break
    // stands where it was put in.
    size_t original_offset(size_t offset) const;

    // The place in the part of libfyaml's 1-based line and column in
    // text(): a line and column (`offset` unset) or an offset.
    struct Place {
        int line = 0;
        int column = 0;
        std::optional<size_t> offset;
    };
    Place original_place(int line, int column) const;

private:
    friend class InputScan;
    struct Break {
        size_t original = 0; // where in the part
        size_t offset = 0;   // where its line feed stands in text()
        size_t indent = 0;   // the blanks after it
        size_t shift = 0;    // bytes put in up to its end
    };

    std::string_view m_part;
    std::optional<std::string> m_changed;
    std::vector<Break> m_breaks;
    bool m_cut = false;
    std::optional<Fault> m_fault;
};

} // namespace tevo::stdlib::yaml
