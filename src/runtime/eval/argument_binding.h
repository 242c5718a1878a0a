#pragma once

// Binding a call's arguments when it passes one positional argument per
// parameter and the parameters take each as it is (no rest, no declared
// type, no name twice, none named `__argc__`), the same in both
// evaluators: each argument bound, in order, as a strong binding stores
// it, then `__argc__`; into the call scope, or into the call's slots in
// the same order.

#include "common/names.h"
#include "front/ast.h"
#include "runtime/value/binding_place.h"
#include "runtime/value/environment.h"

#include <new>

namespace tevo {

// Whether `count` positional arguments bind as given to the parameters.
bool binds_as_given(ast::List<ast::Parameter> params, size_t count);

[[gnu::always_inline]] inline Value argument_count(size_t count) {
    return Value::number(static_cast<double>(count));
}

// The arguments at `arguments`, moved into the first slots, then
// `__argc__`: those `count + 1` slots are not made yet, and are made here.
[[gnu::always_inline]] inline void bind_arguments(Value* slots, Value* arguments, size_t count) {
    for (size_t i = 0; i < count; ++i)
        new (&slots[i]) Value(stored(std::move(arguments[i])));
    new (&slots[count]) Value(argument_count(count));
}

// An argument bound in the call scope under its parameter's name...
inline void bind_argument(Environment& call_scope, const ast::Parameter& param, Value argument) {
    call_scope.append_binding(param.name, stored(std::move(argument)), false, false);
}

// ...and, after the last, `__argc__`.
inline void bind_argument_count(Environment& call_scope, size_t count) {
    call_scope.append_binding(names().argc, argument_count(count), false, false);
}

// The arguments at `arguments`, moved into the call scope, then `__argc__`.
inline void bind_arguments(Environment& call_scope, ast::List<ast::Parameter> params,
                           Value* arguments, size_t count) {
    for (size_t i = 0; i < count; ++i)
        bind_argument(call_scope, params[i], std::move(arguments[i]));
    bind_argument_count(call_scope, count);
}

} // namespace tevo
