#pragma once

// std/math: the class Math, static methods only (trigonometric,
// hyperbolic and inverse functions, exponentials and logarithms, powers,
// sums and extremes, a random draw, radix conversions), and the constant
// π. Its only state is the per-interpreter generator behind `rand`.

#include "runtime/stdlib/sdk/sdk.h"

#include <span>

namespace tevo::stdlib::math {

std::span<const ImportPath> import_paths();

// The static methods that are more than a function of their numbers.
Result<Value> sum(NativeCall& call);
Result<Value> min(NativeCall& call);
Result<Value> max(NativeCall& call);
Result<Value> clamp(NativeCall& call);
Result<Value> rand(NativeCall& call);
// The text of the one argument, read in one radix and written in another.
Result<Value> convert_radix(NativeCall& call, int from, int to);

} // namespace tevo::stdlib::math
