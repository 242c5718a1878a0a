#pragma once

#include "runtime/value/value.h"

namespace tevo {

// The outcome of a statement. Exceptions travel as Thrown errors, never as
// an outcome.
struct ControlFlow {
    enum class Kind : uint8_t { Normal, Return, Continue, Break };

    static ControlFlow normal() { return {Kind::Normal, Value()}; }
    static ControlFlow returning(Value v) { return {Kind::Return, std::move(v)}; }
    static ControlFlow continuing() { return {Kind::Continue, Value()}; }
    static ControlFlow breaking() { return {Kind::Break, Value()}; }

    bool is_normal() const { return kind == Kind::Normal; }

    Kind kind;
    Value value;
};

} // namespace tevo
