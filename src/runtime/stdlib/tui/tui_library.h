#pragma once

// std/tui: coloured output, colour detection, and line input with a
// script-defined completion function. The module keeps no state between
// calls; each terminal `readline` makes its own line editor.

#include "runtime/stdlib/sdk/module.h"

#include <span>

namespace tevo::stdlib::tui {

std::span<const ImportPath> import_paths();

// The functions, each given exactly the count of arguments of its row.
Result<Value> supports_ansi(ModuleRuntime& runtime, Positional& arguments);
Result<Value> colour_text(ModuleRuntime& runtime, Positional& arguments);
Result<Value> write(ModuleRuntime& runtime, Positional& arguments);
Result<Value> write_line(ModuleRuntime& runtime, Positional& arguments);
Result<Value> readline(ModuleRuntime& runtime, Positional& arguments);
Result<Value> readline_supports_completion(ModuleRuntime& runtime, Positional& arguments);
Result<Value> filename_completions(ModuleRuntime& runtime, Positional& arguments);
Result<Value> directory_completions(ModuleRuntime& runtime, Positional& arguments);

} // namespace tevo::stdlib::tui
