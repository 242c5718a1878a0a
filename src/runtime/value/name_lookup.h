#pragma once

// Finding the binding a name refers to, one rule for every reader: the
// resolver places a name a known number of scopes up (its depth); the
// scope there answers, else the name walk from the reading scope does. A
// reader that can keep the position a binding was found at (a lowered
// node) looks there first: a binding keeps its position while its scope
// lives, and a scope that binds the name elsewhere is found by name.

#include "runtime/value/environment.h"

#include <cstdint>
#include <optional>

namespace tevo {

// A remembered position that holds no binding yet.
inline constexpr uint32_t kNoPosition = UINT32_MAX;

// The scope `hops` up from `scope`; null when the chain is shorter.
inline Environment* scope_up(Environment* scope, uint32_t hops) {
    for (uint32_t hop = 0; hop < hops && scope; ++hop)
        scope = scope->parent();
    return scope;
}

// The binding at `position` in `holder` when it binds `name`; null when
// another name, or none, is there.
inline Binding* binding_at(const Environment& holder, uint32_t position, Symbol name) {
    const Environment::Bindings& bindings = holder.bindings();
    if (position < bindings.size() && bindings[position].name == name) [[likely]]
        return const_cast<Binding*>(&bindings[position]); // the holder itself is not const
    return nullptr;
}

// The binding of `name` in `holder`: at `position`, where it was found
// last time, else by name there (its position then remembered); null
// when the scope does not bind the name.
inline Binding* binding_in(Environment& holder, Symbol name, uint32_t& position) {
    if (Binding* binding = binding_at(holder, position, name)) [[likely]]
        return binding;
    Binding* binding = holder.find_here(name);
    if (binding)
        position = static_cast<uint32_t>(binding - holder.bindings().data());
    return binding;
}

// The binding a name read in `scope` refers to: in the scope `depth` up,
// where the resolver placed it (a chain shorter than that searched from
// its outermost scope on), else the nearest found by the name walk; null
// when no scope binds it. `position` is where it was found last time in
// the scope at the depth.
inline Binding* lookup(Environment& scope, std::optional<uint32_t> depth, Symbol name,
                       uint32_t& position) {
    if (depth) {
        Environment* holder = &scope;
        uint32_t steps = *depth;
        for (; steps > 0 && holder->parent(); --steps)
            holder = holder->parent();
        if (Binding* binding = steps > 0 ? holder->find(name) : binding_in(*holder, name, position))
            return binding;
    }
    return scope.find(name);
}

} // namespace tevo
