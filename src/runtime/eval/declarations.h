#pragma once

// Declaring a name with `let`/`const`, the same in both evaluators: the
// value (null without an initialiser) checked against the declared type,
// then bound in the innermost scope (or its slot, which binds it as a
// strong binding stores it).

#include "front/ast.h"
#include "runtime/eval/eval_runtime.h"
#include "runtime/value/environment.h"

namespace tevo {

inline Result<void> check_declared(EvalRuntime& runtime,
                                   const ast::VariableDeclaration& declaration,
                                   const Value& value) {
    if (!declaration.declared_type) [[likely]]
        return {};
    return runtime.assert_declared_type(declaration.declared_type, value, declaration.name.view());
}

inline void declare(Environment& scope, const ast::VariableDeclaration& declaration, Value value) {
    scope.define_with_storage(declaration.name, std::move(value), !declaration.is_const,
                              declaration.is_weak_storage);
}

} // namespace tevo
