#pragma once

// ASCII-only lower-casing: driver names, connection keys and type names
// compare without case, while other letters stay as written.

#include <string>
#include <string_view>

namespace tevo::stdlib::db {

inline std::string ascii_lowered(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return out;
}

} // namespace tevo::stdlib::db
