#pragma once

// Where a binding keeps its value, and the one rule for storing there: a
// strong binding keeps a composite value shared, a weak one keeps the weak
// form, and a weak write stores weakly wherever it lands.

#include "front/operator_kernels.h"
#include "runtime/value/environment.h"

#include <new>

namespace tevo {

// A value in the form a strong binding stores it: the storage policy
// leaves a number as it is, and anything but a composite not yet shared;
// both tests are made here, without a call.
[[gnu::always_inline]] inline Value stored(Value value) {
    if (value.is_number()) [[likely]]
        return value;
    return Value::into_shared_if_composite(std::move(value));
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

    // `name op= operand` where the place holds a number (holds_number):
    // the one number update of both evaluators. Gives the new number.
    [[gnu::always_inline]] double update_number(BinaryOp op, double operand) {
        double result = arithmetic_number(op, value.as_number(), operand);
        put_number(result);
        return result;
    }
};

} // namespace tevo
