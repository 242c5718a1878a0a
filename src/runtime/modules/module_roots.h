#pragma once

#include <filesystem>
#include <vector>

namespace tevo {

// The ordered, duplicate-free module search roots: the explicit roots, the
// module directories of an enclosing source checkout, TEVOLIB, the user's
// and the system's module directories, then the standard library (TEVO_STDLIB
// or the directory installed beside the executable).
std::vector<std::filesystem::path>
module_search_roots(const std::vector<std::filesystem::path>& explicit_roots);

// The module directories of the nearest enclosing directory that has any.
std::vector<std::filesystem::path> source_checkout_module_dirs(const std::filesystem::path& start);

} // namespace tevo
