#pragma once

// The dates of DatePicker widgets: "YYYY-MM-DD" texts (the year padded to
// at least four digits) and the calendar that shows them.

#include "runtime/stdlib/gui/gtk_backend/gtk_api.h"

#include <optional>
#include <string>
#include <string_view>

namespace tevo::stdlib::gui::gtk_backend {

std::string date_text(int year, int month, int day);

// Selects the day a date text names; a text that is not a real date
// leaves the calendar as it is.
void select_calendar_date(const GtkApi& api, Widget* calendar, std::string_view text);

// The calendar's selected day as a date text.
std::optional<std::string> calendar_date_text(const GtkApi& api, Widget* calendar);

} // namespace tevo::stdlib::gui::gtk_backend
