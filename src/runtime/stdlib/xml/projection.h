#pragma once

// Serialisation and XPath. Each call copies the node tree into a private
// libxml2 document (a projection), does its work there, maps what libxml2
// answers back onto the very node objects it was built from, and frees
// the copy. None of these calls fails: whatever cannot be projected or
// evaluated gives the empty result (serialize_with_fault also says why).

#include "runtime/value/value.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tevo::stdlib::xml {

// The deepest tree that is projected, `deepest` (the runtime policy's
// `deepest_xml`), bounds every call below; anything deeper gives the empty
// result. libxml2's serialiser and XPath engine take a chain of a million
// nested elements in 256 KB of stack, so depth costs them no stack, but
// every level costs a projection time and memory, and no parse gives a
// tree deeper than 256 levels.

// Why a value has no projection.
enum class ProjectionFault : uint8_t {
    none,
    not_a_node,    // the value itself is no node object
    foreign_child, // a child that is no element, text or comment (a document, say)
    repeated_node, // an element met twice (a loop, or one element in two places)
    too_deep,      // deeper than `deepest`
    nul_character, // a name or text libxml2 cannot take
    library,       // libxml2 failed
};

// The reason in words, for error texts.
std::string projection_fault_text(ProjectionFault fault, size_t deepest);

// The XML text of a document or node: an element or document as the whole
// projected document (no declaration, empty elements with both tags), any
// other node alone.
std::string serialize_value(const Value& value, size_t deepest);

// The same text with the reason when there is none, for callers that
// must not take the empty text for the tree (a file would lose it).
struct SerializedXml {
    std::string text;
    ProjectionFault fault;
};
SerializedXml serialize_with_fault(const Value& value, size_t deepest);

// The node objects an XPath expression selects with the node as context.
std::vector<Value> findnodes_from_value(const Value& value, std::string_view expression,
                                        size_t deepest);

// The XPath string value of an expression evaluated with the node as
// context.
std::string findvalue_from_value(const Value& value, std::string_view expression, size_t deepest);

} // namespace tevo::stdlib::xml
