#pragma once

// The values of quoted and block scalars, made from their text in the
// document. libfyaml finds where such a scalar begins and ends and checks
// its syntax, but the text it makes of one can be wrong (a single-quoted
// scalar with two escaped quotes in a row, escaped line breaks in a
// double-quoted one, more-indented lines of a folded one, block lines of
// blanks alone), so the value is made here, by the folding, escaping and
// chomping rules of YAML 1.2.

#include <cstddef>
#include <string>
#include <string_view>

namespace tevo::stdlib::yaml {

// `content`: the text between the quotes.
std::string single_quoted_value(std::string_view content);
std::string double_quoted_value(std::string_view content);

// The indentation indicator of a block scalar's header, 0 for none.
size_t indentation_indicator(std::string_view header);

// A literal or folded block scalar. `header` runs from the indicator ("|"
// or ">") to the end of its line, `body` holds the scalar's lines, and
// `indentation` is the column of the collection entry holding the scalar
// (0 at the top), from which an indentation indicator counts.
std::string block_value(std::string_view header, std::string_view body, int indentation);

} // namespace tevo::stdlib::yaml
