#pragma once

// Stepping through a text one character (scalar value) at a time.

#include "common/utf8.h"

#include <string_view>

namespace tevo::runtime {

// Where the character that begins at `start` ends.
inline size_t character_end(std::string_view text, size_t start) {
    size_t end = start + 1;
    while (end < text.size() && !utf8::starts_scalar(text[end]))
        ++end;
    return end;
}

} // namespace tevo::runtime
