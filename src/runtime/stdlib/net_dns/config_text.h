#pragma once

// Reading the system's resolver files: resolv.conf and hosts.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tevo::stdlib::net_dns {

// The bytes of a configuration file, or nothing when it cannot be read.
std::optional<std::string> read_file_bytes(const std::filesystem::path& path);

// The blank-separated fields of each line that has any, with everything
// from a comment mark on dropped. The fields point into `text`.
std::vector<std::vector<std::string_view>> config_lines(std::string_view text,
                                                        std::string_view comment_marks);

} // namespace tevo::stdlib::net_dns
