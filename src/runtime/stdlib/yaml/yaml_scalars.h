#pragma once

// The types of YAML scalars: the core schema that resolves plain scalars,
// the standard tags that choose a type, and the text forms the writer
// gives numbers.

#include "runtime/stdlib/yaml/yaml_node.h"

#include <optional>
#include <string>
#include <string_view>

namespace tevo::stdlib::yaml {

// The standard tags that decide a scalar's type; every other tag is
// dropped and the scalar read as if it had none.
enum class ScalarTag : uint8_t { None, NonSpecific, Str, Int, Float, Bool, Null };

// The tag in full (the full form of "!!int" and the rest, or "!"); None for
// no tag (empty) and for tags of no standard type.
ScalarTag scalar_tag(std::string_view tag);

// A plain scalar by the core schema: null, a boolean, an integer (one
// beyond 64 bits as the nearest float), a float, or else a string.
YamlNode resolve_plain_scalar(std::string_view text);

// A scalar of the type a standard tag names; nothing when the text is no
// value of that type.
std::optional<YamlNode> resolve_tagged_scalar(ScalarTag tag, std::string_view text);

// A float's text: ".nan", ".inf", "-.inf", or the shortest digits that read
// back, as a plain decimal when the point falls within the first 16 digits
// or at most four zeros follow it before the first digit, else with an
// exponent ("1e20", "1.5e-7").
void append_yaml_float(std::string& out, double value);

} // namespace tevo::stdlib::yaml
