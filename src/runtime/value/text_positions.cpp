/*
 * Finds where characters begin in a UTF-8 text by scanning from its front, and rebuilds a text
 * around a replaced range.
 */
#include "runtime/value/text_positions.h"

#include "common/utf8.h"

#include <algorithm>
#include <cmath>

namespace tevo::runtime {

std::pair<size_t, size_t> character_offsets(std::string_view text, bool ascii, size_t first,
                                            size_t last) {
    if (ascii)
        return {std::min(first, text.size()), std::min(last, text.size())};
    // Starting at the size covers a position past the end. In "aéb" characters 1 and 2 begin at
    // offsets 1 and 3, as é takes two bytes.
    size_t first_offset = text.size();
    size_t seen = 0;
    for (size_t offset = 0; offset < text.size(); ++offset) {
        if (!utf8::starts_scalar(text[offset]))
            continue;
        if (seen == first)
            first_offset = offset;
        if (seen == last)
            return {first_offset, offset};
        ++seen;
    }
    return {first_offset, text.size()};
}

std::string replace_char_range(std::string_view text, size_t start, size_t end,
                               std::string_view replacement) {
    auto [from, to] = character_offsets(text, false, start, end);
    std::string result;
    result.reserve(text.size() - (to - from) + replacement.size());
    result.append(text.substr(0, from));
    result.append(replacement);
    result.append(text.substr(to));
    return result;
}

} // namespace tevo::runtime
