#pragma once

// ASCII-only case changes: record types, families and the no-data phrases
// compare without case, while other letters stay as written.

#include <string>

namespace tevo::stdlib::net_dns {

inline char ascii_lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

inline void ascii_lower(std::string& text) {
    for (char& c : text)
        c = ascii_lower(c);
}

inline void ascii_upper(std::string& text) {
    for (char& c : text)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
}

} // namespace tevo::stdlib::net_dns
