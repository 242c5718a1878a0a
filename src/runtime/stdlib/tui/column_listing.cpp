/*
 * Measures the items in one pass, makes each column as wide as the widest plus a gap, and writes
 * the rows by stepping through the items one row count at a time.
 */
#include "runtime/stdlib/tui/column_listing.h"

#include <algorithm>
#include <vector>

namespace tevo::stdlib::tui {

std::string column_listing(std::span<const std::string> items, uint64_t width,
                           size_t (*measure)(std::string_view)) {
    std::string listing;
    if (items.empty())
        return listing;
    std::vector<size_t> widths;
    widths.reserve(items.size());
    for (const std::string& item : items)
        widths.push_back(measure(item));
    uint64_t column_width = *std::max_element(widths.begin(), widths.end()) + uint64_t{2};
    uint64_t quotient = width / column_width;
    bool padded = quotient != 0;
    uint64_t columns = padded ? quotient : 1;
    uint64_t count = items.size();
    // Rounds up, so 7 items in 3 columns need 3 rows: the first shows items 0, 3 and 6, the last
    // items 2 and 5.
    uint64_t rows = count / columns + (count % columns != 0);
    for (uint64_t row = 0; row < rows; ++row) {
        for (uint64_t column = 0, index = row; index < count; ++column, index += rows) {
            listing += items[index];
            if (padded && column + 1 != columns && widths[index] < column_width)
                listing.append(column_width - widths[index], ' ');
        }
        listing += "\r\n";
    }
    return listing;
}

} // namespace tevo::stdlib::tui
