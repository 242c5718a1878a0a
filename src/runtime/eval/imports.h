#pragma once

// Binding the names an import lists, the same in both evaluators: each in
// turn from the module's exports, bound before the next is looked for, so
// that a name the module lacks fails with the names before it bound.

#include "common/function_ref.h"
#include "common/result.h"
#include "front/ast.h"
#include "runtime/value/environment.h"

#include <cstdint>

namespace tevo {

// `bind` takes each name's place in the list, the name it is bound as and
// its value.
Result<void>
bind_listed_imports(const ast::ImportDeclaration& declaration, const ExportTable& exports,
                    FunctionRef<void(uint32_t place, Symbol local, const Value& value)> bind);

} // namespace tevo
