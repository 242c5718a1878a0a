/*
 * One pass builds the wire form in a new string, with line_start telling whether the next
 * character opens a line.
 */
#include "runtime/stdlib/net_smtp/dot_stuff.h"

namespace tevo::stdlib::net_smtp {

std::string dot_stuff(std::string_view message) {
    std::string out;
    out.reserve(message.size() + message.size() / 64 + 8);
    bool line_start = true;
    for (size_t i = 0; i < message.size(); ++i) {
        char c = message[i];
        if (c == '\r' || c == '\n') {
            if (c == '\r' && i + 1 < message.size() && message[i + 1] == '\n')
                ++i;
            out.append("\r\n");
            line_start = true;
            continue;
        }
        if (line_start && c == '.')
            out.push_back('.');
        out.push_back(c);
        line_start = false;
    }
    // An empty message gives "\r\n.\r\n"; one that already ends in a line break gets no second:
    // "a\n" becomes "a\r\n.\r\n".
    if (!line_start || out.empty())
        out.append("\r\n");
    out.append(".\r\n");
    return out;
}

} // namespace tevo::stdlib::net_smtp
