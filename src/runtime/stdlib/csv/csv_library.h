#pragma once

// std/data/csv: the CSV class (a dialect with methods for texts, files,
// readers, writers and database transfers) and the CSVReader and
// CSVWriter objects its methods make.

#include "runtime/stdlib/sdk/module.h"

#include <span>

namespace tevo::stdlib::csv {

std::span<const ImportPath> import_paths();

} // namespace tevo::stdlib::csv
