#pragma once

// Strict equality of values and the hash that agrees with it.

#include "runtime/value/value.h"

#include <cstdint>

namespace tevo {

// Structural equality through any depth, without recursion: composites are
// compared with an explicit stack, so nesting deeper than the C++ stack
// compares right. A pair of composites met again while it is still being
// compared counts as equal, so values that hold themselves (once or many
// times) compare in time proportional to their size.
bool strict_equal(const Value& left, const Value& right);

// A hash on which strictly equal values agree. Composites hash by kind and
// size only, so it is cheap and never walks a structure.
uint64_t strict_hash(const Value& value);

} // namespace tevo
