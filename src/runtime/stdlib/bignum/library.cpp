// The rows of std/math/bignum: the class BigNum, made by its two static
// methods, never constructed.

#include "runtime/stdlib/bignum/bignum_library.h"

namespace tevo::stdlib::bignum {

namespace {

constexpr MethodRow kStaticMethods[] = {{"from_dec", from_dec}, {"from_hex", from_hex}};

constexpr ClassRows kClasses[] = {
    {.name = "BigNum", .static_methods = kStaticMethods, .methods = kObjectMethods},
};

constexpr ImportPath kPaths[] = {{.path = "std/math/bignum", .classes = kClasses}};

} // namespace

std::span<const ImportPath> import_paths() {
    return kPaths;
}

} // namespace tevo::stdlib::bignum
