/*
 * Reads the file whole before checking its encoding, so a caller gets the complete text or an
 * error, never a part.
 */
#include "runtime/platform/read_text_file.h"

#include "common/utf8.h"
#include "runtime/platform/file_io.h"

namespace tevo {

Result<std::string> read_text_file(const std::filesystem::path& path) {
    std::string text;
    if (int error = platform::read_whole_file(path.string(), text))
        return TevoCoreError::io(error);
    if (!utf8::is_valid(text))
        return TevoCoreError::io(std::string("stream did not contain valid UTF-8"));
    return text;
}

} // namespace tevo
