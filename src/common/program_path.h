#pragma once

// Where the running program's file is, as the kernel names it.

#include <filesystem>
#include <system_error>

namespace tevo {

inline std::filesystem::path running_program_path(std::error_code& error) {
    return std::filesystem::read_symlink("/proc/self/exe", error);
}

} // namespace tevo
