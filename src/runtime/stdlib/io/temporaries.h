#pragma once

// Temporary files and directories: private (files 0600, directories
// 0700), created exclusively under TMPDIR or /tmp, and removed when the
// Path object marked for them is demolished or released.

#include "runtime/stdlib/sdk/native_runtime.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace tevo::stdlib::io {

// Kept in the object's native mark, where no script can set it: 0 marks
// nothing.
enum class TemporaryKind : uint8_t { file = 1, dir = 2 };

// "{dir}/tevo-core-{pid}-{nanoseconds}-{attempt}{suffix}".
std::string temp_path(std::string_view suffix, uint32_t attempt);

// A new empty temporary as a Path object marked for removal.
Result<Value> make_temporary(NativeRuntime& runtime, TemporaryKind kind);

// Marks a new Path object for the temporary at `path` (absolute). The
// temporary goes when the object is demolished, or else once the object
// is released: at the runtime's next statement boundary, at the latest
// when the run ends or the process ends at once (Proc.exit), unless files
// are denied then.
void mark_temporary(NativeRuntime& runtime, ObjectValue& object, TemporaryKind kind,
                    std::string path);

// Removes what a Path object is marked for, once: the mark goes first.
// Nothing is removed while files are denied (the mark stays). Errors are
// ignored (the script may have removed it already).
void remove_marked_temporary(NativeRuntime& runtime, const Value& object);

} // namespace tevo::stdlib::io
