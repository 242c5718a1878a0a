#pragma once

// std/data/csv: the CSV class (a dialect with methods for texts, files,
// readers, writers and database transfers) and the CSVReader and
// CSVWriter objects its methods make.

#include "runtime/stdlib/native_library.h"

namespace tevo::stdlib::csv {

extern const NativeLibrary library;

} // namespace tevo::stdlib::csv
