#pragma once

// The static methods of Math that apply a function to numbers: each
// checks its count of arguments, converts them to Numbers from first to
// last and applies the function.

#include "runtime/stdlib/sdk/sdk.h"

namespace tevo::stdlib::math {

// Inverse hyperbolic functions by formulas of the C library's log1p, log,
// sqrt and hypot.
double inverse_sinh(double v);
double inverse_cosh(double v);
double inverse_tanh(double v);

template <double (*F)(double)>
Result<Value> math_unary_number(NativeCall& call) {
    TRY(expect_count(call, 1));
    double x = TRY(call.runtime.value_to_number(call.positional()[0]));
    return Value::number(F(x));
}

template <double (*F)(double, double)>
Result<Value> math_binary_number(NativeCall& call) {
    TRY(expect_count(call, 2));
    double x = TRY(call.runtime.value_to_number(call.positional()[0]));
    double y = TRY(call.runtime.value_to_number(call.positional()[1]));
    return Value::number(F(x, y));
}

} // namespace tevo::stdlib::math
