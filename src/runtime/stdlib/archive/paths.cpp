/*
 * Finds a path's last plain component by trimming a view, without copying.
 */
#include "runtime/stdlib/archive/paths.h"

namespace tevo::stdlib::archive {

std::optional<std::string_view> final_component(std::string_view path) {
    for (;;) {
        while (path.ends_with('/'))
            path.remove_suffix(1);
        if (path == ".")
            return std::nullopt;
        if (!path.ends_with("/."))
            break;
        path.remove_suffix(2);
    }
    // Without a slash, rfind gives npos, and npos + 1 wraps to 0, keeping the whole text.
    std::string_view last = path.substr(path.rfind('/') + 1);
    if (last.empty() || last == "..")
        return std::nullopt;
    return last;
}

} // namespace tevo::stdlib::archive
