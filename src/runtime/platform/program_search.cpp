/*
 * Walks the PATH entries from left to right and stops at the first candidate that may be run.
 * find_program takes the list from path_variable and has look_at sort each candidate into one of
 * three cases. A refused file does not stop the search; it only changes the error given at the
 * end.
 */
#include "runtime/platform/program_search.h"

#include "runtime/platform/paths.h"

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

namespace tevo::platform {

namespace {

constexpr std::string_view kDefaultPath = "/bin:/usr/bin";

std::string_view path_variable(const std::vector<std::string>& environment) {
    constexpr std::string_view kPrefix = "PATH=";
    // The first PATH entry counts if there are several. "PATH=" yields an empty list, searched as
    // one empty entry, not the default.
    for (const std::string& entry : environment)
        if (entry.starts_with(kPrefix))
            return std::string_view(entry).substr(kPrefix.size());
    return kDefaultPath;
}

enum class Candidate { Missing, NotRunnable, Runnable };

Candidate look_at(const std::string& path) {
    struct stat info {};
    if (stat(path.c_str(), &info) != 0)
        return Candidate::Missing;
    if (!S_ISREG(info.st_mode) || access(path.c_str(), X_OK) != 0)
        return Candidate::NotRunnable;
    return Candidate::Runnable;
}

} // namespace

Result<std::string> find_program(std::string_view name, const std::vector<std::string>& environment,
                                 const std::optional<std::string>& cwd) {
    if (name.find('/') != std::string_view::npos)
        return std::string(name);
    std::string_view directories = path_variable(environment);
    bool refused = false;
    while (true) {
        size_t colon = directories.find(':');
        std::string_view directory = directories.substr(0, colon);
        // With `cwd` "/w", entry "bin" and name "x", "/w/bin/x" is looked at but "bin/x" is
        // returned.
        std::string path(directory.empty() ? "." : directory);
        path += '/';
        path += name;
        // What the child will find after changing to its directory.
        switch (look_at(cwd ? join_paths(*cwd, path) : path)) {
        case Candidate::Runnable: return path;
        case Candidate::NotRunnable: refused = true; break;
        case Candidate::Missing: break;
        }
        // Tested before the prefix is removed: npos + 1 wraps to 0, which would search the last
        // entry for ever.
        if (colon == std::string_view::npos)
            break;
        directories.remove_prefix(colon + 1);
    }
    return TevoCoreError::io(refused ? EACCES : ENOENT);
}

} // namespace tevo::platform
