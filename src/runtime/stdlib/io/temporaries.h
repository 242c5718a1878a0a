#pragma once

// Temporary files and directories: private (files 0600, directories
// 0700), created exclusively under TMPDIR or /tmp, and removed when the
// Path object marked for them is demolished.

#include "runtime/runtime.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace tevo::stdlib::io {

enum class TemporaryKind : uint8_t { file, dir };

// "{dir}/tevo-core-{pid}-{nanoseconds}-{attempt}{suffix}".
std::string temp_path(std::string_view suffix, uint32_t attempt);

// A new empty temporary as a Path object marked for removal.
Result<Value> make_temporary(Runtime& runtime, TemporaryKind kind);

// Removes what a Path object is marked for, once: the mark goes first.
// Errors are ignored (the script may have removed it already).
void remove_marked_temporary(const Value& object);

} // namespace tevo::stdlib::io
