#pragma once

// std/tui: coloured output, colour detection, and line input with a
// script-defined completion function. The module keeps no state between
// calls; each terminal `readline` makes its own line editor.

#include "runtime/stdlib/sdk/module.h"

#include <span>

namespace tevo::stdlib::tui {

std::span<const ImportPath> import_paths();

// The functions, each given exactly the count of arguments of its row.
Result<Value> supports_ansi(NativeRuntime& runtime, Positional& arguments);
Result<Value> colour_text(NativeRuntime& runtime, Positional& arguments);
Result<Value> write(NativeRuntime& runtime, Positional& arguments);
Result<Value> write_line(NativeRuntime& runtime, Positional& arguments);
Result<Value> readline(NativeRuntime& runtime, Positional& arguments);
Result<Value> readline_supports_completion(NativeRuntime& runtime, Positional& arguments);
Result<Value> filename_completions(NativeRuntime& runtime, Positional& arguments);
Result<Value> directory_completions(NativeRuntime& runtime, Positional& arguments);

} // namespace tevo::stdlib::tui
