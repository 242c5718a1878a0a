#pragma once

// std/data/xml: XML documents as trees of script objects with DOM methods,
// parsed, written and queried (XPath 1.0) through libxml2.

#include "runtime/stdlib/sdk/module.h"

#include <span>

namespace tevo::stdlib::xml {

std::span<const ImportPath> import_paths();

} // namespace tevo::stdlib::xml
