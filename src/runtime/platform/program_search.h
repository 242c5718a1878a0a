#pragma once

// Finding a child's program as the path-searching exec does, but in the
// child's own environment and working directory (the C library's search
// reads this process's PATH).

#include "common/result.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tevo::platform {

// The path to start: a name with a slash as it is; any other name in the
// directories of PATH in `environment` ("/bin:/usr/bin" when it has none),
// the first regular file there that may be run. An empty or relative entry
// is taken from `cwd`, the directory the child will run in, and the path
// given for it stays relative, since the child resolves it after changing
// there. Fails with the Io error of ENOENT when the name is nowhere, or of
// EACCES when only files that may not be run bear it.
Result<std::string> find_program(std::string_view name, const std::vector<std::string>& environment,
                                 const std::optional<std::string>& cwd);

} // namespace tevo::platform
