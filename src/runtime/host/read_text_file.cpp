/*
 * Reads a whole file as bytes and returns it only if it is valid UTF-8, reporting each failure as
 * an Io error.
 */
#include "runtime/host/read_text_file.h"

#include "common/utf8.h"

#include <cerrno>
#include <fstream>
#include <sstream>

namespace tevo {

Result<std::string> read_text_file(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file)
        return TevoCoreError::io(errno ? errno : ENOENT);
    std::ostringstream contents;
    // An empty file makes this insertion set the fail state on contents, not on file, so it still
    // reads as an empty string.
    contents << file.rdbuf();
    if (file.bad())
        return TevoCoreError::io(errno ? errno : EIO);
    std::string text = std::move(contents).str();
    if (!utf8::is_valid(text))
        return TevoCoreError::io(std::string("stream did not contain valid UTF-8"));
    return text;
}

} // namespace tevo
