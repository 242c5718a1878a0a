#pragma once

// std/digest/md5 and std/digest/sha: one-shot digests and HMACs over
// BinaryStrings, raw, as lower-case hexadecimal and as unpadded base64.

#include "runtime/stdlib/sdk/module.h"

#include <span>

namespace tevo::stdlib::digest {

std::span<const ImportPath> import_paths();

} // namespace tevo::stdlib::digest
