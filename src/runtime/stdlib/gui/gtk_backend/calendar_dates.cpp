/*
 * Turns date texts into calendar selections and back. Selecting passes two checks: the parser
 * bounds each part by itself, then GLib refuses days the month lacks, so "2023-02-30" parses but
 * selects nothing. Each GDateTime obtained here is unreferenced before its function returns.
 */
#include "runtime/stdlib/gui/gtk_backend/calendar_dates.h"

#include <array>
#include <charconv>
#include <fmt/format.h>

namespace tevo::stdlib::gui::gtk_backend {

namespace {

// A decimal 32-bit integer, with an optional sign.
std::optional<int> parse_int(std::string_view text) {
    // std::from_chars accepts no leading plus, so it is dropped first and "+5" reads as 5.
    if (!text.empty() && text[0] == '+')
        text.remove_prefix(1);
    int number = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
    if (text.empty() || error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return number;
}

// Year, month and day of "Y-M-D", each in its calendar range.
std::optional<std::array<int, 3>> parse_date(std::string_view text) {
    std::array<int, 3> parts{};
    size_t count = 0;
    for (size_t start = 0;;) {
        size_t dash = text.find('-', start);
        // After the last dash `dash` is npos, and the oversized length makes substr take the rest
        // of the text.
        std::optional<int> number = parse_int(text.substr(start, dash - start));
        // A fourth part is refused before it could be written past the array; an empty part, as in
        // "2024--05", already failed in `parse_int`.
        if (!number || count == parts.size())
            return std::nullopt;
        parts[count++] = *number;
        if (dash == std::string_view::npos)
            break;
        start = dash + 1;
    }
    auto [year, month, day] = parts;
    if (count != parts.size() || year < 1 || year > 9999 || month < 1 || month > 12 || day < 1 ||
        day > 31)
        return std::nullopt;
    return parts;
}

} // namespace

std::string date_text(int year, int month, int day) {
    return fmt::format("{:04}-{:02}-{:02}", year, month, day);
}

void select_calendar_date(const GtkApi& api, Widget* calendar, std::string_view text) {
    std::optional<std::array<int, 3>> date = parse_date(text);
    if (!date)
        return;
    DateTime* day = api.g_date_time_new_local((*date)[0], (*date)[1], (*date)[2], 0, 0, 0.0);
    if (!day)
        return;
    api.gtk_calendar_select_day(calendar, day);
    api.g_date_time_unref(day);
}

std::optional<std::string> calendar_date_text(const GtkApi& api, Widget* calendar) {
    DateTime* day = api.gtk_calendar_get_date(calendar);
    if (!day)
        return std::nullopt;
    std::string text = date_text(api.g_date_time_get_year(day), api.g_date_time_get_month(day),
                                 api.g_date_time_get_day_of_month(day));
    api.g_date_time_unref(day);
    return text;
}

} // namespace tevo::stdlib::gui::gtk_backend
