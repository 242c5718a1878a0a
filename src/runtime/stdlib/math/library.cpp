// The rows of std/math: the class Math with its static methods, and π.

#include "runtime/stdlib/math/functions.h"
#include "runtime/stdlib/math/math_library.h"

#include <cmath>

namespace tevo::stdlib::math {

namespace {

// Shared by the method `pi` and the constant π, so both give the same Number.
constexpr double kPi = 3.141592653589793;

Result<Value> pi(NativeCall& call) {
    TRY(expect_count(call, 0));
    return Value::number(kPi);
}

// The one-line functions from here on give math_unary_number and math_binary_number a plain
// function pointer as template argument; std::sin and its like are overload sets.
double sine(double x) {
    return std::sin(x);
}
double cosine(double x) {
    return std::cos(x);
}
double tangent(double x) {
    return std::tan(x);
}
double secant(double x) {
    return 1 / std::cos(x);
}
// Zero gives an infinity with the sign of the zero, not an error; cotangent and the hyperbolic
// counterparts behave alike.
double cosecant(double x) {
    return 1 / std::sin(x);
}
double cotangent(double x) {
    return 1 / std::tan(x);
}
double arc_sine(double x) {
    return std::asin(x);
}
double arc_cosine(double x) {
    return std::acos(x);
}
double arc_tangent(double x) {
    return std::atan(x);
}
// Between -1 and 1 the reciprocal leaves the domain of acos and the result is NaN: 0.5 becomes
// acos(2), while 2 becomes acos(0.5), about 1.047.
double arc_secant(double x) {
    return std::acos(1 / x);
}
double arc_cosecant(double x) {
    return std::asin(1 / x);
}
// The result takes the sign of x, so it jumps at zero: -1 gives -π/4, not 3π/4, and 0 gives π/2 or
// -π/2 by the sign of the zero.
double arc_cotangent(double x) {
    return std::atan(1 / x);
}
double hyperbolic_sine(double x) {
    return std::sinh(x);
}
double hyperbolic_cosine(double x) {
    return std::cosh(x);
}
double hyperbolic_tangent(double x) {
    return std::tanh(x);
}
double hyperbolic_secant(double x) {
    return 1 / std::cosh(x);
}
double hyperbolic_cosecant(double x) {
    return 1 / std::sinh(x);
}
double hyperbolic_cotangent(double x) {
    return 1 / std::tanh(x);
}
// Real for x above 0 up to 1. For 2 the reciprocal 0.5 is below 1 and inverse_cosh answers NaN, as
// it does for negative x; positive zero gives infinity.
double inverse_sech(double x) {
    return inverse_cosh(1 / x);
}
double inverse_csch(double x) {
    return inverse_sinh(1 / x);
}
// Needs x beyond -1 or 1: 0.5 becomes 2, where inverse_tanh takes log1p(-4), which is NaN. Exactly
// 1 and -1 give the infinities.
double inverse_coth(double x) {
    return inverse_tanh(1 / x);
}
double exponential(double x) {
    return std::exp(x);
}
double natural_log(double x) {
    return std::log(x);
}
double decimal_log(double x) {
    return std::log10(x);
}
double degrees_to_radians(double x) {
    return x * 0.017453292519943295;
}
double radians_to_degrees(double x) {
    return x * 57.29577951308232;
}
// A negative base with a fractional exponent gives NaN, and an exponent of 0 gives 1 even for a
// NaN base.
double power(double x, double y) {
    return std::pow(x, y);
}
// x is the ordinate, y the abscissa.
double quadrant_arc_tangent(double x, double y) {
    // The signs of both arguments choose the quadrant: (1, -1) gives 3π/4, where the arc tangent
    // of the quotient would give -π/4.
    return std::atan2(x, y);
}
double hypotenuse(double x, double y) {
    return std::hypot(x, y);
}

// A row's entry receives nothing but the call, so the two radixes are fixed at compile time,
// source first: radix<16, 2> turns "ff" into "11111111".
template <int From, int To>
Result<Value> radix(NativeCall& call) {
    return convert_radix(call, From, To);
}

// The strings are the names scripts call, and they differ from the C++ names in places, as with
// "acosech" and inverse_csch. Functions of plain doubles go through the wrappers that count and
// convert arguments; the others take the call themselves.
constexpr MethodRow kMethods[] = {
    {"pi", pi},
    {"sin", math_unary_number<sine>},
    {"cos", math_unary_number<cosine>},
    {"tan", math_unary_number<tangent>},
    {"sec", math_unary_number<secant>},
    {"cosec", math_unary_number<cosecant>},
    {"cotan", math_unary_number<cotangent>},
    {"asin", math_unary_number<arc_sine>},
    {"acos", math_unary_number<arc_cosine>},
    {"atan", math_unary_number<arc_tangent>},
    {"asec", math_unary_number<arc_secant>},
    {"acosec", math_unary_number<arc_cosecant>},
    {"acotan", math_unary_number<arc_cotangent>},
    {"sinh", math_unary_number<hyperbolic_sine>},
    {"cosh", math_unary_number<hyperbolic_cosine>},
    {"tanh", math_unary_number<hyperbolic_tangent>},
    {"sech", math_unary_number<hyperbolic_secant>},
    {"cosech", math_unary_number<hyperbolic_cosecant>},
    {"cotanh", math_unary_number<hyperbolic_cotangent>},
    {"asinh", math_unary_number<inverse_sinh>},
    {"acosh", math_unary_number<inverse_cosh>},
    {"atanh", math_unary_number<inverse_tanh>},
    {"asech", math_unary_number<inverse_sech>},
    {"acosech", math_unary_number<inverse_csch>},
    {"acotanh", math_unary_number<inverse_coth>},
    {"exp", math_unary_number<exponential>},
    {"log", math_unary_number<natural_log>},
    {"log10", math_unary_number<decimal_log>},
    {"deg2rad", math_unary_number<degrees_to_radians>},
    {"rad2deg", math_unary_number<radians_to_degrees>},
    {"pow", math_binary_number<power>},
    {"atan2", math_binary_number<quadrant_arc_tangent>},
    {"hypot", math_binary_number<hypotenuse>},
    {"clamp", clamp},
    {"sum", sum},
    {"min", min},
    {"max", max},
    {"rand", rand},
    {"hex2dec", radix<16, 10>},
    {"hex2oct", radix<16, 8>},
    {"hex2bin", radix<16, 2>},
    {"dec2hex", radix<10, 16>},
    {"dec2oct", radix<10, 8>},
    {"dec2bin", radix<10, 2>},
    {"oct2hex", radix<8, 16>},
    {"oct2dec", radix<8, 10>},
    {"oct2bin", radix<8, 2>},
    {"bin2hex", radix<2, 16>},
    {"bin2dec", radix<2, 10>},
    {"bin2oct", radix<2, 8>},
};

constexpr ClassRows kClasses[] = {
    // Every static call on Math is this module's: an unknown name fails here.
    {.name = "Math",
     .static_methods = kMethods,
     .unlisted_static_methods = Unlisted::RuntimeError,
     .unlisted_text = "unsupported static method '{}' for Math"},
};

// The row holds a function that makes the Number when asked for, not a finished Value.
constexpr ValueRow kValues[] = {{"\u03C0", [] { return Value::number(kPi); }}};

constexpr ImportPath kPaths[] = {{.path = "std/math", .classes = kClasses, .values = kValues}};

} // namespace

// The span stays valid for the whole run, since the table has static storage.
std::span<const ImportPath> import_paths() {
    return kPaths;
}

} // namespace tevo::stdlib::math
