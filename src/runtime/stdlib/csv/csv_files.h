#pragma once

// What the CSV methods need around the codec: the "fs" check, Path and
// BinaryString arguments, and whole-file reads and writes with the
// module's error texts.

#include "common/result.h"
#include "runtime/stdlib/sdk/native_runtime.h"
#include "runtime/stdlib/sdk/path_values.h"

#include <string>
#include <string_view>

namespace tevo::stdlib::csv {

// "{label} is denied by runtime policy" (thrown) while "fs" is denied.
Result<void> require_files(NativeRuntime& runtime, std::string_view label);

// The absolute path named by a Path object (a String is refused): "TypeException:
// {label} expects Path as first argument".
Result<std::string> expect_path(const Positional& arguments, std::string_view label);

// The UTF-8 text of a BinaryString argument.
Result<std::string> expect_binary_text(const Positional& arguments, std::string_view label);

// A whole file as UTF-8 text, refused beyond `limit` bytes; failures read
// "{word} failed: ...".
Result<std::string> read_utf8_file(const std::string& path, std::string_view word, size_t limit);

// Writes the text as the file's whole content, or adds it at the end;
// failures read "{word} failed: {os error}".
Result<void> write_text_file(const std::string& path, std::string_view text, bool append,
                             std::string_view word);

inline Value argument(const Positional& arguments, size_t index) {
    return index < arguments.size() ? arguments[index] : Value();
}

} // namespace tevo::stdlib::csv
