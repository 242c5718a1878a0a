// How the GTK backend reads widget fields when it builds and updates
// native widgets: sizes, margins, progress fractions, option labels and
// values. Pure readers: no toolkit needed.

#include "runtime/stdlib/gui/gtk_backend/field_readers.h"
#include "runtime/stdlib/gui/objects.h"
#include "runtime/value/records.h"

#include <cmath>
#include <gtest/gtest.h>

namespace tevo {
namespace {

using namespace stdlib::gui;
using stdlib::NativeFieldTable;
using namespace stdlib::gui::gtk_backend;

// Builds script values in memory and compares what the field readers make of them with fixed
// answers, many for odd input such as NaN, negative or huge numbers and values of the wrong kind.
// The geometry, padding and progress tests wrap a field table in a widget, and the option test
// reads dicts, a pair list and a select. The last test calls the number conversions directly. The
// tests share no state, so their order does not matter.
Value widget(NativeFieldTable fields) {
    return native_object(GuiClass::VBox, std::move(fields));
}
std::pair<Symbol, Value> number(std::string_view name, double value) {
    return {Symbol::intern(name), Value::number(value)};
}
Value dict(std::initializer_list<std::pair<const char*, Value>> entries) {
    auto* buffer = new DictBuffer();
    for (const auto& [key, value] : entries)
        buffer->entries.emplace(key, value);
    return make_dict(Kind::Dict, buffer);
}

TEST(GtkFieldReaders, Geometry) {
    struct Case {
        NativeFieldTable fields;
        // An empty optional means that no usable field gave a size. That differs from 0, which a
        // negative width yields.
        std::optional<int32_t> width;
        std::optional<int32_t> height;
    };
    // maxwidth does not cap an explicit width: 500 with a maxwidth of 100 stays 500, and maxwidth
    // counts when it stands alone. minwidth does raise a smaller width, 50 to 80. NaN is treated
    // as a missing field, and a string is not parsed here.
    const Case cases[] = {
        {{number("width", 500), number("maxwidth", 100)}, 500, std::nullopt},
        {{number("maxwidth", 100)}, 100, std::nullopt},
        {{number("width", 50), number("minwidth", 80)}, 80, std::nullopt},
        {{number("height", 30)}, std::nullopt, 30},
        {{number("width", NAN), number("minwidth", 7)}, 7, std::nullopt},
        {{number("width", -3), number("height", 1e12)}, 0, 2147483647},
        {{{Symbol::intern("width"), Value::string("40")}}, std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        Value w = widget(c.fields);
        EXPECT_EQ(geometry_dimension(w, "width"), c.width);
        EXPECT_EQ(geometry_dimension(w, "height"), c.height);
    }
}

TEST(GtkFieldReaders, PaddingInCssOrder) {
    using Margins = std::optional<std::array<int32_t, 4>>; // top, end, bottom, start
    auto padding = [](Value value) {
        return padding_margins(widget({{Symbol::intern("padding"), value}}));
    };
    auto list = [](std::vector<Value> items) { return new_array(std::move(items)); };
    EXPECT_EQ(padding(list({Value::number(4), Value::number(8)})), (Margins{{4, 8, 4, 8}}));
    // Inside a list a numeric string counts and an unusable item is dropped, so one value remains
    // and fills all four sides.
    EXPECT_EQ(padding(list({Value::string("2"), Value::string("x")})), (Margins{{2, 2, 2, 2}}));
    // With three items the start side repeats the end side, here 2.
    EXPECT_EQ(padding(list({Value::number(1), Value::number(2), Value::number(3)})),
              (Margins{{1, 2, 3, 2}}));
    EXPECT_EQ(padding(list({Value::number(1), Value::number(2), Value::number(3), Value::number(4),
                            Value::number(5)})),
              (Margins{{1, 2, 3, 4}}));
    // A padding that is not above zero reads as no padding at all, not as four zero margins.
    EXPECT_EQ(padding(Value::number(0)), Margins());
    EXPECT_EQ(padding(Value::number(-5)), Margins());
    EXPECT_EQ(padding(Value::number(6.9)), (Margins{{6, 6, 6, 6}}));
    EXPECT_EQ(padding(list({Value::string("x")})), Margins());
    // Unlike a string inside a list, a bare string is not parsed.
    EXPECT_EQ(padding(Value::string("4")), Margins());
}

TEST(GtkFieldReaders, ProgressFraction) {
    auto fraction = [](double least, double most, double value) {
        return progress_fraction(
            widget({number("min", least), number("max", most), number("value", value)}));
    };
    // An empty range must give 0 instead of dividing by zero.
    EXPECT_EQ(fraction(10, 10, 10), 0);
    // 150 of 100 would be 1.5, so the result is held at 1.
    EXPECT_EQ(fraction(0, 100, 150), 1);
    EXPECT_EQ(fraction(0, 100, 25), 0.25);
    EXPECT_EQ(fraction(0, 100, NAN), 0);
    EXPECT_EQ(progress_fraction(widget({})), 0);
}

TEST(GtkFieldReaders, OptionsShowTheirLabelAndStandForTheirValue) {
    Value both = dict({{"label", Value::string("A")}, {"value", Value::number(1)}});
    Value label_only = dict({{"label", Value::string("B")}});
    Value pairs = make_pair_list({{"value", Value::string("v")}, {"label", Value::string("L")}});
    EXPECT_EQ(item_label(both), "A");
    EXPECT_EQ(option_value(both).render(), "1");
    EXPECT_EQ(item_label(label_only), "B");
    // Without a value entry the label stands in as the value.
    EXPECT_EQ(option_value(label_only).render(), "B");
    EXPECT_EQ(item_label(pairs), "L");
    EXPECT_EQ(option_value(pairs).render(), "v");
    EXPECT_EQ(item_label(dict({})), "");
    EXPECT_TRUE(option_value(dict({})).is_null());
    EXPECT_EQ(item_label(Value()), "");
    EXPECT_EQ(item_label(Value::number(2.5)), "2.5");

    Value select =
        native_object(GuiClass::Select, {{Symbol::intern("options"), new_array({both, label_only})},
                                         {Symbol::intern("value"), Value::string("B")}});
    EXPECT_EQ(selected_option_index(select), 1u);
    // The first option's value is the number 1. The string renders the same but is of another
    // kind, so nothing is selected.
    set_field(select, Symbol::intern("value"), Value::string("1"));
    EXPECT_EQ(selected_option_index(select), std::nullopt);
}

TEST(GtkFieldReaders, NumbersBecomeToolkitIntegers) {
    EXPECT_EQ(saturating_int32(-1e20), -2147483647 - 1);
    EXPECT_EQ(saturating_int32(1e20), 2147483647);
    // Fractions are cut towards zero, so this is -2 and not -3.
    EXPECT_EQ(saturating_int32(-2.7), -2);
    EXPECT_EQ(saturating_int32(NAN), 0);
    EXPECT_EQ(clamped_size(-2.7), 0);
}

} // namespace
} // namespace tevo
