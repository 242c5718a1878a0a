#pragma once

// The methods of node objects and documents, by class family. Which
// methods an object answers depends only on its class name; arguments are
// positional, never counted (missing ones take their defaults, extra ones
// are ignored), texts go through render_string, predicates answer the
// Numbers 1 and 0 and changes answer Null.

#include "runtime/stdlib/native_library.h"
#include "runtime/stdlib/xml/nodes.h"

namespace tevo::stdlib::xml {

// The entry of a method of the family; a name outside the family's table
// gets an entry that fails naming it.
NativeEntry find_node_method(ClassFamily family, std::string_view method);
bool family_has_method(ClassFamily family, std::string_view method);

} // namespace tevo::stdlib::xml
