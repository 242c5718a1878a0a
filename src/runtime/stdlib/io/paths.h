#pragma once

// The path helpers of std/io's files: Path objects for temporaries, and
// the error and status forms of file-system calls. None of them touches
// the file named.

#include "common/error.h"
#include "common/result.h"
#include "runtime/platform/paths.h"
#include "runtime/stdlib/sdk/native_runtime.h"
#include "runtime/stdlib/sdk/path_values.h"

#include <optional>
#include <string>
#include <string_view>
#include <sys/stat.h>

namespace tevo::stdlib::io {

// A new Path object (sdk/path_values.h); `cleanup` ("file" or "dir")
// marks a temporary that demolishing removes. Only a temporary counts
// among the objects scope clean-up looks for.
Value path_object_with_cleanup(NativeRuntime& runtime, std::string path,
                               std::optional<std::string_view> cleanup);

// "IOError: {path}: {error}" of the Runtime kind; the error is an
// operating-system error number or a description of its own.
TevoCoreError io_path_error(std::string_view path, int os_error_number);
TevoCoreError io_path_error(std::string_view path, std::string_view description);

// The blocking-operation warning for the Path method `method`.
Result<void> warn_blocking_path_operation(NativeRuntime& runtime, std::string_view method);

// A Dict of the 13 numbers of a status record.
Value stat_dict(const struct stat& status);

// The key of one `next_line` read position: "{path}:raw" or "{path}:text".
std::string path_cursor_key(std::string_view path, bool raw);

} // namespace tevo::stdlib::io
