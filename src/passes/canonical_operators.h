#pragma once

#include <string_view>

namespace tevo::optimizer {

// The one spelling that canonicalisation writes for an operator spelling
// (binary, unary or assignment); every spelling without a canonical form,
// each canonical one included, maps to itself. Exact byte comparison.
std::string_view preferred_operator(std::string_view spelling);

} // namespace tevo::optimizer
