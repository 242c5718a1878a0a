#pragma once

// Attributes, text and tag-name queries of node objects. Attributes live
// in the node's attribute store (`__xml_attrs`, a PairList of name and
// value); the attribute objects a parse made (`__xml_attributes`) are a
// separate list that nothing here changes.

#include "runtime/stdlib/xml/nodes.h"

#include <string>
#include <string_view>
#include <vector>

namespace tevo::stdlib::xml {

std::string get_attribute(const Value& node, std::string_view name);
// The first pair of that name takes the value and keeps its place; later
// pairs of that name go; a new name goes to the end.
void set_attribute(const Value& node, std::string_view name, std::string_view value);
void remove_attribute(const Value& node, std::string_view name);
// The names in byte order, each once.
std::vector<std::string> attribute_names(const Value& node);

// The text of a text, comment or attribute node; of anything else the
// texts below it, in document order.
std::string text_content(const Value& node);
// Elements and documents get one new text child in place of their
// children; other nodes change their own text.
void set_text_content(NativeRuntime& runtime, const Value& node, std::string_view text);

// The descendants of `root` (itself excluded) whose name is `name`, in
// document order.
std::vector<Value> find_descendants_by_tag_name(const Value& root, std::string_view name);

} // namespace tevo::stdlib::xml
