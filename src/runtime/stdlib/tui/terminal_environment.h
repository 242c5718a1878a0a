#pragma once

// What the module learns from the process's environment and descriptors.
// Everything is read afresh on each call: a script may change it between
// calls.

#include "runtime/stdlib/sdk/native_runtime.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tevo::stdlib::tui {

// The variable's value when it is set and valid UTF-8.
std::optional<std::string> environment_text(const char* name);

// TERM names a terminal that takes control sequences: set, valid UTF-8,
// not empty and not exactly "dumb".
bool term_takes_control_sequences();

bool standard_input_is_terminal();
bool standard_output_is_terminal();

// COLUMNS read as a decimal unsigned 64-bit number (digits after an
// optional "+"); 80 when it is absent, malformed, too large or 0.
uint64_t listing_width();

// The text form of a script argument, the empty text for Null.
Result<std::string> text_or_empty(NativeRuntime& runtime, const Value& value);

} // namespace tevo::stdlib::tui
