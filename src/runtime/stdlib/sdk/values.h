#pragma once

// Reading the values a script hands to a native entry.

#include "runtime/value/value.h"

namespace tevo::stdlib {

// The value a variable's shared cell holds (cells inside cells too), or
// the value itself. Cells never form a loop; the bound only keeps a
// damaged chain from hanging.
const Value& through_cells(const Value& value);

} // namespace tevo::stdlib
