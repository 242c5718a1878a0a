#pragma once

// Where a name's value lives, read and written the same way by both
// evaluators: a scope's binding, or a lowered frame's slot. A read finds
// the binding by the one lookup (name_lookup.h) and follows an alias; a
// write is done at the place itself only where that is all the general
// assignment would do, which the Place says.

#include "runtime/eval/argument_binding.h"
#include "runtime/eval/eval_runtime.h"
#include "runtime/object/model.h"
#include "runtime/value/name_lookup.h"

#include <new>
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

// A value stored weakly, as a weak name keeps it: out of the way of the
// strong stores, which are the rule.
[[gnu::noinline, gnu::cold]] inline void store_weakly(Value& place, Value value) {
    place = Value::stored_with_weak_policy(std::move(value), true);
}

// A name's place, with what it lets a write do there. Whatever it does not
// take (an immutable name, one holding a Ref or alias that passes the write
// on, a value that is to be taken as a number first) is the general
// assignment's.
struct Place {
    Value& value;
    bool is_mutable;
    bool is_weak;

    static Place of(Binding& binding) {
        return {binding.value, binding.is_mutable, binding.is_weak};
    }

    // Whether the place holds a Ref or an alias, which a store passes on.
    bool passes_writes_on() const { return value.is(Kind::Ref) || value.is(Kind::AliasRef); }

    // Whether `name := value` stores here.
    bool takes_store() const { return is_mutable && !passes_writes_on(); }

    // Whether `name op= number`, `name++` and their kin update the number
    // held here.
    bool holds_number() const { return is_mutable && value.is_number(); }

    // Whether `name _= more` may grow the text held here where it is (which
    // append_in_place then decides): a weak place holds another form.
    bool grows_text() const { return is_mutable && !is_weak; }

    // Stores a value in the form the place keeps it: weak when the write or
    // the place asks for it.
    [[gnu::always_inline]] void store(Value stored_value, bool weak_write = false) {
        if (weak_write || is_weak) [[unlikely]]
            store_weakly(value, std::move(stored_value));
        else
            value = stored(std::move(stored_value));
    }

    // Stores a number where the place holds a number or Null, neither of
    // which has anything to release.
    [[gnu::always_inline]] void put_number(double number) {
        if (is_weak) [[unlikely]]
            store_weakly(value, Value::number(number));
        else
            new (&value) Value(Value::number(number));
    }
};

} // namespace tevo
