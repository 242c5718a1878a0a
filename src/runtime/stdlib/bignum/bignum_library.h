#pragma once

// std/math/bignum: the class BigNum, exact decimals in native objects.
// `BigNum.from_dec` and `BigNum.from_hex` make them; their 28 methods
// compare, compute and convert, each giving a new object or a plain value.

#include "runtime/stdlib/native_library.h"

namespace tevo::stdlib::bignum {

extern const NativeLibrary library;

// The library's parts, gathered by `library`.
ExportTable exports(std::string_view path);
NativeEntry find_class_method(std::string_view class_name, std::string_view method);
NativeEntry find_object_method(std::string_view class_name, std::string_view method);
bool has_object_method(std::string_view class_name, std::string_view method);

} // namespace tevo::stdlib::bignum
