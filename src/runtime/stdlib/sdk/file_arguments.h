#pragma once

// What a native method that reads or writes whole files needs around its
// codec: the "fs" check, the Path argument, BinaryString text, and file
// reads and writes with the library's error texts. `operation` names the
// method as a script sees it ("CSV.load"); `word` starts a failure's text
// ("{word} failed: ...").

#include "common/result.h"
#include "runtime/stdlib/sdk/module.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace tevo::stdlib {

// Fails with the thrown "{operation} is denied by runtime policy" while
// "fs" is denied; checked before anything else.
Result<void> require_file_access(NativeRuntime& runtime, std::string_view operation);

// The absolute path named by a Path object; anything else (a String too)
// fails with "TypeException: {operation} expects Path as first argument".
Result<std::string> extract_path(const Positional& arguments, std::string_view operation);

// The text held by the first argument, a BinaryString of UTF-8 bytes (a
// view of the argument's bytes).
Result<std::string_view> binarystring_to_text(const Positional& arguments,
                                              std::string_view operation);

// A whole file as UTF-8 text, refused beyond `limit` bytes.
Result<std::string> load_text_file(const std::string& path, std::string_view word,
                                   size_t limit = SIZE_MAX);

// Writes the text as the file's whole content (nothing added), or with
// `append` adds it at the end, creating the file.
Result<void> write_text_file(const std::string& path, std::string_view text, std::string_view word,
                             bool append = false);

} // namespace tevo::stdlib
