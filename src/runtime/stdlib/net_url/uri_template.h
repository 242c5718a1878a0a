#pragma once

// URI templates (RFC 6570), all four levels: the operators + # . / ; ? &,
// prefix modifiers and explode.

#include <absl/container/flat_hash_map.h>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tevo::stdlib::net_url {

// One defined variable: a text, a list of texts, or (key, text) pairs.
struct TemplateValue {
    enum class Shape : uint8_t { Text, List, Pairs };
    Shape shape = Shape::Text;
    std::string text;
    std::vector<std::string> list;
    std::vector<std::pair<std::string, std::string>> pairs;
};

// Variables absent from the map are undefined.
using TemplateVariables = absl::flat_hash_map<std::string, TemplateValue>;

// The expansion, or nothing when the template is malformed: unbalanced
// braces, an empty expression, an operator the RFC reserves ("=", ",",
// "!", "@", "|"), a malformed variable name, or a prefix length outside
// 1..9999. A prefix on a list or pairs applies to nothing: the whole value
// expands.
std::optional<std::string> expand_uri_template(std::string_view pattern,
                                               const TemplateVariables& variables);

} // namespace tevo::stdlib::net_url
