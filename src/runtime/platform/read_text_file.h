#pragma once

#include "common/result.h"

#include <filesystem>
#include <string>

namespace tevo {

// A whole file as UTF-8 text; an I/O error when it cannot be read or is
// not valid UTF-8.
Result<std::string> read_text_file(const std::filesystem::path& path);

} // namespace tevo
