#pragma once

// Positions in texts and lists: the conversion of a number to a position,
// and character positions of UTF-8 texts (a character is a Unicode scalar
// value, counted as Value::character_count counts them).

#include <cmath>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

namespace tevo::runtime {

// Truncates toward zero, saturating at the ends of the signed 64-bit range;
// NaN gives 0. Inline: every element read takes one.
inline int64_t position_of(double number) {
    if (std::isnan(number))
        return 0;
    if (number >= 9223372036854775808.0)
        return INT64_MAX;
    if (number <= -9223372036854775808.0)
        return INT64_MIN;
    return static_cast<int64_t>(number);
}

// The byte offsets at which characters `first` and `last` (first <= last)
// begin; a position at or past the end gives the text's size.
std::pair<size_t, size_t> character_offsets(std::string_view text, bool ascii, size_t first,
                                            size_t last);

// The text with the characters from `start` up to `end` replaced by
// `replacement`; the caller passes start <= end <= the character count.
std::string replace_char_range(std::string_view text, size_t start, size_t end,
                               std::string_view replacement);

} // namespace tevo::runtime
