#pragma once

// YAML text in and out. Reading goes text -> node tree -> value, writing
// value -> node tree -> text; what the writer writes, the reader reads
// back to the same tree.

#include "common/result.h"
#include "runtime/stdlib/yaml/yaml_node.h"
#include "runtime/value/value.h"

#include <string>
#include <string_view>

namespace tevo::stdlib::yaml {

// The one document of a text. Failures are thrown texts beginning "decode
// failed: ".
Result<YamlNode> read_yaml_document(std::string_view text);

// The text of one document in block layout, indented by two blanks,
// ending with a line feed.
std::string write_yaml_document(const YamlNode& root);

// A text as a YAML double-quoted scalar, escapes and quotes included.
std::string double_quoted_yaml(std::string_view text);

// The node tree of a value: Sets and Bags as sequences in the order of
// their elements' texts, mappings with their keys in byte order, the
// first value of a PairList's repeated key, kinds YAML has no form for as
// the string of their text form. Deeper nesting than the reader accepts
// fails with "encode failed: recursion limit exceeded".
Result<YamlNode> value_to_yaml(const Value& value);
// The value of a node tree: mappings become Dicts whose keys are the text
// forms of the key nodes.
Value yaml_to_value(const YamlNode& node);

// A value's YAML text; without `pretty` the final line feed is left off.
Result<std::string> encode_yaml(const Value& value, bool pretty);
Result<Value> decode_yaml(std::string_view text);

} // namespace tevo::stdlib::yaml
