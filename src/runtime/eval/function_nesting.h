#pragma once

#include "runtime/value/value.h"

#include <cstdint>
#include <optional>
#include <utility>

namespace tevo {

// Function bodies running (their nesting), and a `return` made inside a
// do-expression that is still to end the function at that depth: it is
// taken at the function's next statement boundary.
struct FunctionNesting {
    uint32_t depth = 0;
    std::optional<Value> pending_return;
    uint32_t pending_depth = 0;

    bool has_pending_return() const { return pending_return && pending_depth == depth; }
    std::optional<Value> take_pending_return() {
        if (!has_pending_return())
            return std::nullopt;
        return std::exchange(pending_return, std::nullopt);
    }
    void drop_pending_return() {
        if (has_pending_return())
            pending_return.reset();
    }
    void set_pending_return(Value value) {
        pending_return = std::move(value);
        pending_depth = depth;
    }
};

} // namespace tevo
