#pragma once

// Reading an element by position, once the container is dereferenced and
// the position coerced: the part of an index read both evaluators share.

#include "runtime/eval/eval_runtime.h"

#include <cstdint>

namespace tevo::runtime {

// Whether reading a value as a container takes it as it is: references,
// cells and weak forms (the kinds from Cell on) are followed first.
inline bool read_as_is(Kind kind) {
    return kind < Kind::Cell;
}

// The element at `position` (counted from the end when negative) of a
// container read as it is: null outside it, an error for a value without
// positions.
Result<Value> element_at(const Value& container, int64_t position);

} // namespace tevo::runtime
