#pragma once

// std/tui: coloured output, colour detection, and line input with a
// script-defined completion function. The module keeps no state between
// calls; each terminal `readline` makes its own line editor.

#include "runtime/stdlib/sdk/module.h"

#include <span>

namespace tevo::stdlib::tui {

std::span<const ImportPath> import_paths();

// The functions, each given exactly the count of arguments of its row.
Result<Value> supports_ansi(Runtime& runtime, Positional& arguments);
Result<Value> colour_text(Runtime& runtime, Positional& arguments);
Result<Value> write(Runtime& runtime, Positional& arguments);
Result<Value> write_line(Runtime& runtime, Positional& arguments);
Result<Value> readline(Runtime& runtime, Positional& arguments);
Result<Value> readline_supports_completion(Runtime& runtime, Positional& arguments);
Result<Value> filename_completions(Runtime& runtime, Positional& arguments);
Result<Value> directory_completions(Runtime& runtime, Positional& arguments);

} // namespace tevo::stdlib::tui
