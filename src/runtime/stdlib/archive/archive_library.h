#pragma once

// std/archive: the class Archive, whose four static methods move whole
// archives (zip, tar, tar.gz, tar.bz2, gz, bz2) between files, byte
// strings and archive Dicts.

#include "runtime/stdlib/sdk/module.h"

#include <span>

namespace tevo::stdlib::archive {

std::span<const ImportPath> import_paths();

} // namespace tevo::stdlib::archive
