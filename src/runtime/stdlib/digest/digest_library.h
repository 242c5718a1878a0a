#pragma once

// std/digest/md5 and std/digest/sha: one-shot digests and HMACs over
// BinaryStrings, raw, as lower-case hexadecimal and as unpadded base64.

#include "runtime/stdlib/native_library.h"

namespace tevo::stdlib::digest {

extern const NativeLibrary library;

ExportTable md5_exports();
ExportTable sha_exports();

} // namespace tevo::stdlib::digest
