#pragma once

// std/data/xml: XML documents as trees of script objects with DOM methods,
// parsed, written and queried (XPath 1.0) through libxml2.

#include "runtime/stdlib/native_library.h"

namespace tevo::stdlib::xml {

extern const NativeLibrary library;

} // namespace tevo::stdlib::xml
