#pragma once

// A small line editor for a terminal on standard input: one line with the
// usual editing keys, wide characters laid out by their width, and
// completion in the list style (an ambiguous completion goes as far as the
// candidates agree; a second Tab lists them). Its history is never added
// to, so the history keys and the reverse search find nothing.

#include "common/result.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace tevo::stdlib::tui {

struct Completion {
    // The candidates replace the line from `start` up to the cursor.
    size_t start = 0;
    std::vector<std::string> candidates;
    // The source printed below the line and then the prompt and the whole
    // line once more, leaving the terminal's cursor after that copy.
    bool redrew_below = false;
};

class CompletionSource {
public:
    // Called on a Tab press with the line and the cursor (a byte offset).
    virtual Completion complete(std::string_view line, size_t cursor) = 0;

protected:
    ~CompletionSource() = default;
};

struct EditedLine {
    enum class End : uint8_t { Line, EndOfInput, Interrupt };
    End end;
    std::string text;
};

// Reads one line; the terminal is in raw mode for exactly this call.
// Errors carry the failing operation's text.
Result<EditedLine> edit_line(std::string_view prompt, CompletionSource* source);

} // namespace tevo::stdlib::tui
