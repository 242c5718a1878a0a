#pragma once

// Finding the script files below the directories named on a command line,
// and putting a list of paths into one order without duplicates.

#include "common/result.h"

#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace tevo::cli {

// The text after the last "." of a file name; none ("") for a name
// without one or with only a leading one (".tvx").
std::string_view file_extension(std::string_view name);

// Appends every regular file below `directory` whose extension is exactly
// one of `extensions`, walking subdirectories depth first in the order
// the system lists them. Symbolic links, devices, pipes and sockets are
// skipped, so a link is never followed. A found path is the directory as
// given joined to the entry's name by "/". The first failure ends the walk
// as a Cli error ("failed to read directory {}: {}", "failed to read
// directory entry in {}: {}", "failed to stat {}: {}"); what was appended
// before it stays.
Result<void> collect_dir(const std::string& directory,
                         std::initializer_list<std::string_view> extensions,
                         std::vector<std::string>& out);

// Sorts the paths by their components (not their bytes, so "a/b.tvx"
// comes before "a-b.tvx") and drops each path equal to the one before it
// by the same rule ("t//a.tvx" and "t/./a.tvx" are "t/a.tvx").
void sort_and_dedupe(std::vector<std::string>& paths);

// The component order of two paths: negative, zero or positive.
int compare_paths(std::string_view a, std::string_view b);

} // namespace tevo::cli
