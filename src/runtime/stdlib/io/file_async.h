#pragma once

// Tasks of file reads and writes on resolved paths.

#include "runtime/stdlib/sdk/native_runtime.h"

#include <string>

namespace tevo::stdlib::io {

Value async_read_bytes_task(NativeRuntime& runtime, std::string path);
Value async_read_utf8_task(NativeRuntime& runtime, std::string path);
Value async_lines_task(NativeRuntime& runtime, std::string path, bool raw);
Value async_write_bytes_task(NativeRuntime& runtime, std::string path, std::string bytes,
                             bool append);

} // namespace tevo::stdlib::io
