#pragma once

// Path objects and the path helpers that every module taking a file
// argument shares: reading a path out of a Path object or a String, and
// the error and status forms of file-system calls. None of them touches
// the file named.

#include "common/error.h"
#include "common/result.h"
#include "runtime/platform/paths.h"
#include "runtime/runtime.h"

#include <optional>
#include <string>
#include <string_view>
#include <sys/stat.h>

namespace tevo {
class Runtime;
}

namespace tevo::stdlib::io {

// A Path object: an object of a class made for it alone, named Path, with
// one declared String field `path` and the path text as its base value.
// `cleanup` ("file" or "dir") marks a temporary that demolishing removes.
// A path that is not valid UTF-8 shows its text with U+FFFD in place of
// each invalid sequence, and keeps its exact bytes in a slot scripts do
// not see, so that file-system calls still reach the file it names.
// Only a temporary counts among the objects scope clean-up looks for.
Value path_object_with_cleanup(Runtime& runtime, std::string path,
                               std::optional<std::string_view> cleanup);

// The path a value names: a String's text, the path of an object of a
// class named Path (its `path` field, or its exact bytes while that field
// still shows them; the empty path when the field holds no String), and
// the plain text form of anything else.
std::string path_buf_from_value(const Value& value);

// The path a Path object's own methods work on: the text of its state
// (its base value), or its exact bytes while the state shows them.
std::string stored_path(const Value& object, const Value& state);

// "IOError: {path}: {error}" of the Runtime kind; the error is an
// operating-system error number or a description of its own.
TevoCoreError io_path_error(std::string_view path, int os_error_number);
TevoCoreError io_path_error(std::string_view path, std::string_view description);

// The blocking-operation warning for the Path method `method`.
Result<void> warn_blocking_path_operation(Runtime& runtime, std::string_view method);

// A Dict of the 13 numbers of a status record.
Value stat_dict(const struct stat& status);

// The key of one `next_line` read position: "{path}:raw" or "{path}:text".
std::string path_cursor_key(std::string_view path, bool raw);

} // namespace tevo::stdlib::io
