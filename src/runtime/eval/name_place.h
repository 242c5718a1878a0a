#pragma once

// Where a name's value lives, read and written the same way by both
// evaluators: a scope's binding, or a lowered frame's slot. A read finds
// the binding by the one lookup (name_lookup.h) and follows an alias; a
// write is done at the place itself only where that is all the general
// assignment would do, which the Place says.

#include "runtime/eval/argument_binding.h"
#include "runtime/eval/eval_runtime.h"
#include "runtime/object/model.h"
#include "runtime/value/binding_place.h"
#include "runtime/value/name_lookup.h"

#include <optional>

namespace tevo {

// A name's value as read: an alias Ref reads its target.
[[gnu::always_inline]] inline Result<Value> followed(EvalRuntime& runtime, const Value& value) {
    if (value.is(Kind::AliasRef)) [[unlikely]]
        return runtime.call_ref(*value.as<LvalueRef>(), {});
    return value;
}

// The value of a name read in `scope`. A field of a method scope at the
// name's depth that the scope has not bound yet is read at its place, as
// the alias the scope would bind for it reads it; any other name is found
// by lookup (`position` being where it was found last time).
inline Result<Value> name_value(EvalRuntime& runtime, Environment& scope,
                                std::optional<uint32_t> depth, Symbol name, uint32_t& position) {
    if (depth)
        if (const Environment* holder = scope_up(&scope, *depth); holder && holder->lazy_bindings())
            if (std::optional<Value> field = object_model::method_field(*holder, name))
                return std::move(*field);
    if (Binding* binding = lookup(scope, depth, name, position)) [[likely]]
        return followed(runtime, binding->value);
    return scope.get_resolved(depth, name); // the scope's refusal of a name nothing binds
}

} // namespace tevo
