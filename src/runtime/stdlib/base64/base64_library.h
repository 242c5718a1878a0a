#pragma once

// std/string/base64: `encode` and `decode` in the standard alphabet,
// `encode_urlsafe` and `decode_urlsafe` in the URL-safe one.

#include "runtime/stdlib/native_library.h"

namespace tevo::stdlib::base64 {

extern const NativeLibrary library;

} // namespace tevo::stdlib::base64
