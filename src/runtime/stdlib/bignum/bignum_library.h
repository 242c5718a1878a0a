#pragma once

// std/math/bignum: the class BigNum, exact decimals in native objects.
// `BigNum.from_dec` and `BigNum.from_hex` make them; their 28 methods
// compare, compute and convert, each giving a new object or a plain value.

#include "runtime/stdlib/sdk/sdk.h"

#include <span>

namespace tevo::stdlib::bignum {

std::span<const ImportPath> import_paths();

// The module's parts, gathered into rows by library.cpp.
Result<Value> from_dec(NativeCall& call);
Result<Value> from_hex(NativeCall& call);
extern const MethodRow kObjectMethods[28];

} // namespace tevo::stdlib::bignum
