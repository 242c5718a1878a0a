/*
 * Quotes SQL names by wrapping them in the mark and doubling marks inside; the table form applies
 * this to each dotted part.
 */
#include "common/sql_identifiers.h"

namespace tevo {

std::string SqlIdentifierQuote::column(std::string_view name) const {
    std::string quoted(1, mark);
    for (char c : name) {
        quoted += c;
        if (c == mark)
            quoted += c;
    }
    quoted += mark;
    return quoted;
}

std::string SqlIdentifierQuote::table(std::string_view name) const {
    std::string quoted;
    for (size_t start = 0;;) {
        size_t dot = name.find('.', start);
        quoted += column(name.substr(start, dot == std::string_view::npos ? std::string_view::npos
                                                                          : dot - start));
        // Tested after the part is added, so an empty name still yields one empty quoted pair.
        if (dot == std::string_view::npos)
            return quoted;
        quoted += '.';
        start = dot + 1;
    }
}

} // namespace tevo
