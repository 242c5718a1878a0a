#pragma once

// A BigNum's canonical text as a String that is written only when
// something reads it. Loops of big-number arithmetic make far more values
// than they ever show, and turning a large integer into decimal digits
// costs more than the arithmetic that made it. The String keeps its
// decimal beside it, so a method that reads a BigNum's state back takes
// the decimal from there and never parses the text.

#include "runtime/stdlib/bignum/decimal.h"
#include "runtime/value/value.h"

#include <memory>

namespace tevo::stdlib::bignum {

using SharedDecimal = std::shared_ptr<const Decimal>;

// The value's canonical text as a String; fails, before anything is
// written, when the text would be too long.
Result<Value> canonical_string(SharedDecimal value);

// The decimal that a String made by canonical_string stands for; null for
// any other value.
const SharedDecimal* decimal_behind(const Value& text);

} // namespace tevo::stdlib::bignum
