#pragma once

// Free-name analysis of marshalled code: the names a function, class or
// trait reads from outside itself, which dump resolves in the code's
// defining scope into captured constants and code it depends on. The walk
// knows the language's scoping only as far as marshalled code may use it:
// `for`, `switch`, `try` and postfix-conditional statements are refused,
// and the bodies of functions, classes and traits declared inside the code
// are not walked.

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

// Adds the code's free names to `free`. A class's methods see the fields
// it declares and `inherited_fields`, the fields its ancestors declare.
Result<void> collect_function_free_names(const FunctionValue& function, NameSet& free);
Result<void> collect_class_free_names(const ast::ClassDeclaration* declaration, const NameSet& inherited_fields,
                                      NameSet& free);
Result<void> collect_trait_free_names(const ast::TraitDeclaration* declaration, NameSet& free);

// One node: `scope` holds the names bound at that point; a statement that
// declares a name adds it to `scope`.
Result<void> collect_free_names_from_statement(const ast::Stmt* statement, NameSet& scope, NameSet& free);
Result<void> collect_free_names_from_expr(const ast::Expr* expression, const NameSet& scope, NameSet& free);
Result<void> collect_free_names_from_call_arguments(ast::List<ast::CallArgument> arguments, const NameSet& scope,
                                                    NameSet& free);
Result<void> collect_free_names_from_dict_key(const ast::DictKey& key, const NameSet& scope, NameSet& free);

} // namespace tevo::stdlib::marshal
