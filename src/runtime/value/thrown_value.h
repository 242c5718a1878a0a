#pragma once

// The language value a Thrown error carries rides in the error itself: it
// is released with the error, once nothing (a catch binding, a task) holds
// it any more.

#include "common/error.h"
#include "runtime/value/value.h"

#include <memory>
#include <optional>

namespace tevo {

struct ThrownValue final : ThrownPayload {
    explicit ThrownValue(Value thrown) : value(std::move(thrown)) {}
    Value value;
};

// The thrown value of an error, if it carries one.
inline std::optional<Value> thrown_value_of(const TevoCoreError& error) {
    // ThrownValue is the only payload there is.
    if (const ThrownPayload* payload = error.payload())
        return static_cast<const ThrownValue*>(payload)->value;
    return std::nullopt;
}

} // namespace tevo
