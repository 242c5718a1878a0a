#pragma once

// std/string/base64: `encode` and `decode` in the standard alphabet,
// `encode_urlsafe` and `decode_urlsafe` in the URL-safe one.

#include "runtime/stdlib/sdk/module.h"

#include <span>

namespace tevo::stdlib::base64 {

std::span<const ImportPath> import_paths();

} // namespace tevo::stdlib::base64
