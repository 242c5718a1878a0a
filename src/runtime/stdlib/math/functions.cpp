/*
 * Computes inverse hyperbolic functions on plain doubles, which out-of-range input turns into NaN,
 * and limits a script's number to a range, where bad bounds are an error.
 */
#include "runtime/stdlib/math/functions.h"

#include "runtime/stdlib/math/math_library.h"

#include <cmath>

namespace tevo::stdlib::math {

double inverse_sinh(double v) {
    double a = std::fabs(v);
    double reciprocal = 1 / a;
    // At zero the reciprocal is infinite, so the quotient is 0 and copysign returns a zero of v's
    // sign.
    return std::copysign(std::log1p(a + a / (std::hypot(1.0, reciprocal) + reciprocal)), v);
}

double inverse_cosh(double v) {
    if (v < 1)
        return NAN;
    // Two roots, because v * v would overflow for large v such as 1e200.
    return std::log(v + std::sqrt(v - 1) * std::sqrt(v + 1));
}

double inverse_tanh(double v) {
    return 0.5 * std::log1p(2 * v / (1 - v));
}

Result<Value> clamp(NativeCall& call) {
    TRY(expect_count(call, 3));
    double values[3];
    for (size_t i = 0; i < 3; ++i)
        values[i] = TRY(call.runtime.value_to_number(call.positional()[i]));
    auto [x, low, high] = values;
    // Negated so that a NaN bound is refused too; a NaN x passes through.
    if (!(low <= high))
        return TevoCoreError::runtime("clamp() expects a lower bound not above the upper bound");
    return Value::number(x < low ? low : (x > high ? high : x));
}

} // namespace tevo::stdlib::math
