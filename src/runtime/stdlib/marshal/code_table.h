#pragma once

// Loading the code table: every record's source evaluated again, in a scope
// of its own under the loading scope (the scope of the plain call that
// runs the load, or a fresh scope of built-ins), with its captures bound.
// The loading scope binds each record's binding name to its value, and
// keeps those bindings after the load. Classes and traits are made after
// the classes and traits they name; functions look their names up when
// they run.

#include "common/result.h"
#include "runtime/stdlib/marshal/envelope.h"
#include "runtime/stdlib/sdk/code_runtime.h"

#include <vector>

namespace tevo::stdlib::marshal {

// One value per record, in record order.
Result<std::vector<Value>> load_code_table(CodeRuntime& runtime, const ArrayView& table);

} // namespace tevo::stdlib::marshal
