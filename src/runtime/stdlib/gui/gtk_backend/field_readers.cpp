/*
 * Reads widget fields and option entries into the plain numbers, texts and sizes the toolkit
 * takes, falling back to a default where a value does not fit. The numeric field readers build on
 * `number_in`, which yields something only for a Number, and sizes end in `clamped_size`, so none
 * comes out negative or NaN. Options may be dictionaries or bare values; `item_label` and
 * `option_value` try the same two keys in opposite order.
 */
#include "runtime/stdlib/gui/gtk_backend/field_readers.h"

#include "runtime/stdlib/gui/items.h"
#include "runtime/stdlib/gui/names.h"
#include "runtime/stdlib/gui/objects.h"
#include "runtime/stdlib/gui/properties.h"
#include "runtime/value/records.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace tevo::stdlib::gui::gtk_backend {

namespace {

// Both limits are exact as doubles, so a number clamped to them can be cast to int32_t without
// leaving its range.
constexpr double kInt32Max = std::numeric_limits<int32_t>::max();
constexpr double kInt32Min = std::numeric_limits<int32_t>::min();

std::string text_form(const Value& value) {
    Value plain = unshared_value(value);
    return plain.is_string() ? std::string(plain.text()) : plain.render();
}

std::optional<double> number_in(const Value& object, Symbol name) {
    Value value = field(object, name);
    return value.is_number() ? std::optional<double>(value.as_number()) : std::nullopt;
}

std::optional<int32_t> margin_of(const Value& element) {
    std::optional<double> number = index_number(element);
    return number ? std::optional<int32_t>(clamped_size(*number)) : std::nullopt;
}

} // namespace

bool bool_field(const Value& object, Symbol name) {
    Value value = field(object, name);
    if (value.is_null())
        return false;
    return value.is(Kind::Boolean) ? value.as_boolean() : value.is_truthy();
}

double number_field(const Value& object) {
    return number_or(object, names().value, 0);
}

double number_or(const Value& object, Symbol name, double fallback) {
    return number_in(object, name).value_or(fallback);
}

std::string string_field(const Value& object, Symbol name) {
    Value value = field(object, name);
    if (value.is_null())
        return {};
    return value.is_string() ? std::string(value.text()) : value.render();
}

int32_t saturating_int32(double number) {
    if (std::isnan(number))
        return 0;
    // Truncation goes towards zero, so -2.7 gives -2; the infinities land on the limits.
    return static_cast<int32_t>(std::clamp(std::trunc(number), kInt32Min, kInt32Max));
}

int32_t clamped_size(double number) {
    if (std::isnan(number) || number <= 0)
        return 0;
    return static_cast<int32_t>(std::min(std::trunc(number), kInt32Max));
}

std::string item_label(const Value& item) {
    Value plain = unshared_value(item);
    if (plain.is_null())
        return {};
    if (plain.is(Kind::Dict) || plain.is(Kind::PairList)) {
        // "label" wins over "value" for display; an entry with neither shows as empty text.
        std::optional<Value> label = dialog_prop(plain, "label");
        if (!label)
            label = dialog_prop(plain, "value");
        return label ? text_form(*label) : std::string();
    }
    return text_form(plain);
}

Value option_value(const Value& option) {
    Value plain = unshared_value(option);
    if (plain.is(Kind::Dict) || plain.is(Kind::PairList)) {
        std::optional<Value> value = dialog_prop(plain, "value");
        if (!value)
            value = dialog_prop(plain, "label");
        return value ? *value : Value();
    }
    return plain;
}

std::optional<uint32_t> selected_option_index(const Value& select) {
    Value options = field(select, names().options);
    if (!is_array(options))
        return std::nullopt;
    Value wanted = field(select, names().value);
    std::vector<Value> elements = array_elements(options);
    // With duplicate values the first option wins. The second bound keeps the index from ever
    // equalling the marker for no position.
    for (size_t i = 0; i < elements.size() && i < kInvalidListPosition; ++i)
        if (values_equal(option_value(elements[i]), wanted))
            return static_cast<uint32_t>(i);
    return std::nullopt;
}

std::optional<int32_t> geometry_dimension(const Value& widget, std::string_view name) {
    const FieldNames& f = names();
    bool width = name == "width";
    std::optional<double> own = number_in(widget, width ? f.width : f.height);
    std::optional<double> most = number_in(widget, width ? f.maxwidth : f.maxheight);
    std::optional<double> least = number_in(widget, width ? f.minwidth : f.minheight);
    // The maximum counts only when the widget has no size of its own, and the minimum then raises
    // the result: width 50 with minwidth 80 gives 80, maxwidth 200 alone gives 200.
    std::optional<double> size = own ? own : most;
    // A NaN size is replaced explicitly, since std::max would return its first argument, the NaN.
    if (least)
        size = !size || std::isnan(*size) ? *least : std::max(*size, *least);
    if (!size)
        return std::nullopt;
    return clamped_size(*size);
}

std::optional<std::array<int32_t, 4>> padding_margins(const Value& widget) {
    Value padding = field(widget, names().padding);
    if (padding.is_number()) {
        int32_t all = clamped_size(padding.as_number());
        // A plain 0 counts as no padding, while an Array holding 0 still yields four zero margins.
        if (all == 0)
            return std::nullopt;
        return std::array<int32_t, 4>{all, all, all, all};
    }
    if (!padding.is(Kind::Array))
        return std::nullopt;
    std::vector<int32_t> sizes;
    // Elements that give no number drop out and later ones move up, so three entries with an
    // unusable middle one are laid out as two.
    for (const Value& element : array_elements(padding))
        if (std::optional<int32_t> margin = margin_of(element))
            sizes.push_back(*margin);
    // The order is top, end, bottom, start, and missing sides copy the opposite one: 1, 2, 3
    // becomes 1, 2, 3, 2. Sizes after the fourth are ignored.
    switch (sizes.size()) {
    case 0: return std::nullopt;
    case 1: return std::array<int32_t, 4>{sizes[0], sizes[0], sizes[0], sizes[0]};
    case 2: return std::array<int32_t, 4>{sizes[0], sizes[1], sizes[0], sizes[1]};
    case 3: return std::array<int32_t, 4>{sizes[0], sizes[1], sizes[2], sizes[1]};
    default: return std::array<int32_t, 4>{sizes[0], sizes[1], sizes[2], sizes[3]};
    }
}

double progress_fraction(const Value& progress) {
    const FieldNames& f = names();
    double least = number_or(progress, f.min, 0);
    double most = number_or(progress, f.max, 100);
    double value = number_or(progress, f.value, 0);
    double fraction = (value - least) / (most - least);
    // Written as a negation so that NaN bounds are refused along with empty or reversed ranges.
    // With min 20, max 70 and value 45 the fraction is 25 / 50, or 0.5.
    if (!(least < most) || std::isnan(fraction))
        return 0;
    return std::clamp(fraction, 0.0, 1.0);
}

} // namespace tevo::stdlib::gui::gtk_backend
