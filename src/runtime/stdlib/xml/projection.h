#pragma once

// Serialisation and XPath. Each call copies the node tree into a private
// libxml2 document (a projection), does its work there, maps what libxml2
// answers back onto the very node objects it was built from, and frees
// the copy. None of these calls fails: whatever cannot be projected or
// evaluated gives the empty result.

#include "runtime/value/value.h"

#include <string>
#include <string_view>
#include <vector>

namespace tevo::stdlib::xml {

// The deepest tree that is projected; anything deeper gives the empty
// result. libxml2's serialiser and XPath engine take a chain of a million
// nested elements in 256 KB of stack, so depth costs them no stack, but
// every level costs a projection time and memory, and no parse gives a
// tree deeper than 256 levels.
inline constexpr size_t kMaxProjectedDepth = 100000;

// The XML text of a document or node: an element or document as the whole
// projected document (no declaration, empty elements with both tags), any
// other node alone.
std::string serialize_value(const Value& value);

// The node objects an XPath expression selects with the node as context.
std::vector<Value> findnodes_from_value(const Value& value, std::string_view expression);

// The XPath string value of an expression evaluated with the node as
// context.
std::string findvalue_from_value(const Value& value, std::string_view expression);

} // namespace tevo::stdlib::xml
