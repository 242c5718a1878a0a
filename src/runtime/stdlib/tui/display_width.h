#pragma once

// How many terminal columns text takes: East Asian wide and full-width
// characters two, combining marks and format characters none, control
// characters two (they are shown as "^X").

#include <cstddef>
#include <string_view>

namespace tevo::stdlib::tui {

int character_width(char32_t c);

// The columns of UTF-8 text, skipping the control sequences that start
// with ESC "[" (a coloured prompt is as wide as its letters).
size_t display_width(std::string_view text);

// Decodes the scalar value starting at `at` in well-formed UTF-8 text and
// moves `at` past it.
char32_t decode_at(std::string_view text, size_t& at);

} // namespace tevo::stdlib::tui
