#pragma once

// The terminal under the line editor: raw mode on standard input, keys
// decoded from the bytes the terminal sends, and writes to standard
// output.

#include "common/result.h"

#include <cstddef>
#include <optional>
#include <string_view>
#include <termios.h>

namespace tevo::stdlib::tui {

// Keys arrive one by one, unechoed, and Ctrl-C, Ctrl-Z and Ctrl-\ are keys
// instead of signals. The saved settings come back when the guard ends,
// whichever way the line editor is left.
class RawMode {
public:
    RawMode() = default;
    RawMode(const RawMode&) = delete;
    RawMode& operator=(const RawMode&) = delete;
    ~RawMode();

    Result<void> enter();

private:
    std::optional<termios> m_saved;
};

enum class KeyCode : uint8_t {
    Character, // `character` holds the character typed
    Control,   // Ctrl with the letter in `character` ('a' to 'z')
    Meta,      // Alt (or Esc first) with the byte in `character`
    Enter,
    Tab,
    Backspace,
    Delete,
    Left,
    Right,
    WordLeft,
    WordRight,
    Up,
    Down,
    Home,
    End,
    EndOfInput, // the terminal has no more input (hung up)
    Unknown,
};

struct Key {
    KeyCode code = KeyCode::Unknown;
    char32_t character = 0;

    bool is_control(char letter) const {
        return code == KeyCode::Control && character == char32_t(letter);
    }
};

// The next key from standard input, read through the process's buffered
// standard input so that keys typed ahead stay there for the next reader.
Result<Key> read_key();

Result<void> write_terminal(std::string_view text);

// The width of the terminal on standard output; 80 when it cannot be told.
size_t terminal_columns();

} // namespace tevo::stdlib::tui
