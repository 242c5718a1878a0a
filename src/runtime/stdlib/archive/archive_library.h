#pragma once

// std/archive: the class Archive, whose four static methods move whole
// archives (zip, tar, tar.gz, tar.bz2, gz, bz2) between files, byte
// strings and archive Dicts.

#include "runtime/stdlib/native_library.h"

namespace tevo::stdlib::archive {

extern const NativeLibrary library;

} // namespace tevo::stdlib::archive
