#pragma once

// XML text to a tree of node objects. libxml2 parses the whole text with
// no recovery, no entity substitution, no network and no external loads;
// its tree is turned into node objects at once and freed.

#include "runtime/stdlib/sdk/native_runtime.h"

#include <string_view>

namespace tevo::stdlib::xml {

// The document object, or the runtime error "XML.parse failed: {}".
Result<Value> parse_xml_document(NativeRuntime& runtime, std::string_view text);

} // namespace tevo::stdlib::xml
