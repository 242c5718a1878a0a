#pragma once

// The methods of node objects and documents. Which methods an object
// answers depends only on its class; arguments are positional, never
// counted (missing ones take their defaults, extra ones are ignored),
// texts go through render_string, predicates answer the Numbers 1 and 0
// and changes answer Null.

#include "runtime/stdlib/sdk/module.h"
#include "runtime/stdlib/xml/nodes.h"

#include <span>

namespace tevo::stdlib::xml {

// The methods of the node classes and of the document classes; any other
// name called on one of their objects fails naming it.
extern const std::span<const MethodRow> kNodeClassMethods;
extern const std::span<const MethodRow> kDocumentClassMethods;

} // namespace tevo::stdlib::xml
