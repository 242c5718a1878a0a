#pragma once

// How the backend reads widget fields: leniently, a missing or mistyped
// field reading as its default, never failing. Type checks of properties
// belong to construction and the setters.

#include "common/symbol.h"
#include "runtime/stdlib/gui/gtk_backend/toolkit_types.h"
#include "runtime/value/value.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>

namespace tevo::stdlib::gui::gtk_backend {

// Null false, a Boolean itself, anything else its truthiness.
bool bool_field(const Value& object, Symbol name);
// The `value` field when it is a Number, else 0.
double number_field(const Value& object);
// Null the empty text, a String itself, anything else its text form.
std::string string_field(const Value& object, Symbol name);
// The field when it is a Number, else `fallback`.
double number_or(const Value& object, Symbol name, double fallback);

// A Number truncated to a 32-bit integer, saturating at both ends, NaN 0.
int32_t saturating_int32(double number);
// A size: negative and NaN 0, truncated, saturating at the largest int32.
int32_t clamped_size(double number);

// The display text of an entry of `options` or `items`.
std::string item_label(const Value& item);
// The value an entry of a Select's `options` stands for.
Value option_value(const Value& option);
// The index of the first option whose value equals the Select's `value`.
std::optional<uint32_t> selected_option_index(const Value& select);

// The size requested for "width" or "height" from that field and its
// "min" and "max" forms; none when none of them is a Number.
std::optional<int32_t> geometry_dimension(const Value& widget, std::string_view name);

// The margins `padding` gives, top, end, bottom, start; none when it sets
// none.
std::optional<std::array<int32_t, 4>> padding_margins(const Value& widget);

// The fraction a progress bar shows for `value` between `min` and `max`.
double progress_fraction(const Value& progress);

} // namespace tevo::stdlib::gui::gtk_backend
