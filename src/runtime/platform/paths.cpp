/*
 * Turns path bytes into absolute or printable text by string work alone, so ".." and doubled
 * slashes stay as given.
 */
#include "runtime/platform/paths.h"

#include "common/utf8.h"

#include <cerrno>
#include <unistd.h>

namespace tevo::platform {

std::string cwd_path() {
    std::string buffer(256, '\0');
    while (true) {
        if (getcwd(buffer.data(), buffer.size())) {
            // getcwd ends its text with a zero byte inside a longer buffer; the cut drops the
            // padding behind it.
            buffer.resize(std::char_traits<char>::length(buffer.data()));
            return buffer;
        }
        // Only ERANGE means the buffer was too short: 256 grows to 512, then 1024, until the path
        // fits.
        if (errno != ERANGE)
            return ".";
        buffer.resize(buffer.size() * 2);
    }
}

std::string join_paths(std::string_view left, std::string_view right) {
    if (right.starts_with('/'))
        return std::string(right);
    std::string joined;
    joined.reserve(left.size() + 1 + right.size());
    joined.append(left);
    if (!left.empty() && !left.ends_with('/'))
        joined.push_back('/');
    joined.append(right);
    return joined;
}

std::string resolve_fs_path(std::string_view path) {
    if (path.starts_with('/'))
        return std::string(path);
    return join_paths(cwd_path(), path);
}

std::string display_path(std::string_view path) {
    if (utf8::is_valid(path))
        return std::string(path);
    return utf8::encode(utf8::decode_lossy(path));
}

} // namespace tevo::platform
