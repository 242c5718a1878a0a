#pragma once

// Free-name analysis of marshalled code: the names a function, class or
// trait reads from outside itself, which dump resolves in the code's
// defining scope into captured constants and code it depends on. The name
// resolver (passes/scope_resolver.h) finds what the code reads from
// outside as it stands; marshalled code may use the language's scoping
// only so far: `for`, `switch`, `try` and postfix-conditional statements
// are refused, and the bodies of functions, classes and traits declared
// inside the code are not walked.

#include "common/result.h"
#include "common/symbol.h"
#include "front/ast.h"

#include <absl/container/flat_hash_set.h>

namespace tevo {
struct FunctionValue;
}

namespace tevo::stdlib::marshal {

using NameSet = absl::flat_hash_set<Symbol>;

// The names bound where the code starts: a function's parameters and
// `__argc__`; a class's own name and the classes declared inside it; a
// trait's own name.
NameSet function_initial_bindings(const FunctionValue& function);
NameSet class_initial_bindings(const ast::ClassDeclaration* declaration);
NameSet trait_initial_bindings(const ast::TraitDeclaration* declaration);

struct FreeNames {
    NameSet all;
    // Those only parameter defaults read, each a parameter of the
    // default's own list: where the defining scope does not bind one, the
    // default fails at each call, the loaded code's as the original's.
    NameSet only_by_sibling_defaults;
};

// The code's free names. A class's methods see the fields it declares and
// `inherited_fields`, the fields its ancestors declare.
Result<FreeNames> function_free_names(const FunctionValue& function);
Result<FreeNames> class_free_names(const ast::ClassDeclaration* declaration,
                                   const NameSet& inherited_fields);
Result<FreeNames> trait_free_names(const ast::TraitDeclaration* declaration);

} // namespace tevo::stdlib::marshal
