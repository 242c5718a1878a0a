/*
 * Holds the constant tables that say which properties each widget class has, how each one is read
 * and what it defaults to. Small constexpr builders turn a key and a default into a row, and the
 * rows sit in arrays in the order they are to be read. One function hands out the rows shared by
 * the widget classes and another picks the array of a single class, both as spans over static
 * data. Nothing here reads an argument or writes a field: the caller walks the rows and acts on
 * their kind and default.
 */
#include "runtime/stdlib/gui/property_table.h"

namespace tevo::stdlib::gui {

namespace {

using K = PropertyKind;
using D = Property::Default;

// The Boolean default travels in `number` as 1.0 or 0.0, and `default_kind` marks it as a Boolean:
// `flag("visible", true)` holds 1.0 and means true.
constexpr Property flag(std::string_view key, bool value) {
    return {key, K::Boolean, D::Boolean, value ? 1.0 : 0.0};
}
constexpr Property number(std::string_view key, double value) {
    return {key, K::Number, D::Number, value};
}
// The 0 only fills `number`, which precedes `text` in the aggregate. Without a value the default
// is the empty text, not Null.
constexpr Property text(std::string_view key, std::string_view value = {}) {
    return {key, K::Text, D::Text, 0, value};
}
// Leaves `default_kind` at Null, so an absent OptionalText, OptionalNumber or Any argument gives
// Null.
constexpr Property of_kind(std::string_view key, PropertyKind kind) {
    return {key, kind};
}
// Unlike `number`, a given value is kept unconverted; the number applies only when the argument is
// absent.
constexpr Property any_number(std::string_view key, double value) {
    return {key, K::Any, D::Number, value};
}
// For state that a constructor call cannot preset: an argument of this name is not read.
constexpr Property fixed_flag(std::string_view key, bool value) {
    return {key, K::Fixed, D::Boolean, value ? 1.0 : 0.0};
}

constexpr Property kCommon[] = {
    of_kind("id", K::OptionalText),
    flag("visible", true),
    of_kind("width", K::OptionalNumber),
    of_kind("height", K::OptionalNumber),
    of_kind("minwidth", K::OptionalNumber),
    of_kind("minheight", K::OptionalNumber),
    of_kind("maxwidth", K::OptionalNumber),
    of_kind("maxheight", K::OptionalNumber),
    of_kind("classes", K::Array),
    of_kind("style", K::Dict),
    of_kind("meta", K::Dict),
};

// `width` and `height` replace the common optional rows: a Window made without them is 800 by 600,
// and a Null gives 0 where the common rows would give Null.
constexpr Property kWindow[] = {
    text("title"),
    number("width", 800),
    number("height", 600),
    flag("resizable", true),
    flag("modal", false),
    fixed_flag("shown", false),
    fixed_flag("closed", false),
    of_kind("close_result", K::Fixed),
    of_kind("content", K::Fixed),
};
constexpr Property kVBox[] = {text("align", "top"), number("gap", 0), any_number("padding", 0)};
constexpr Property kHBox[] = {text("align", "left"), number("gap", 0), any_number("padding", 0)};
constexpr Property kFrame[] = {text("label"), flag("collapsible", false), flag("collapsed", false)};
constexpr Property kLabel[] = {text("text"), of_kind("for", K::OptionalText)};
constexpr Property kText[] = {text("value"), flag("multiline", false), flag("readonly", false),
                              flag("wrap", true)};
// The same keys as Text without `wrap`, but both flags start true instead of false.
constexpr Property kRichText[] = {text("value"), flag("multiline", true), flag("readonly", true)};
constexpr Property kImage[] = {text("src"), text("alt"), text("fit", "none")};
constexpr Property kInput[] = {
    text("value"),           text("placeholder"),     flag("multiline", false),
    flag("readonly", false), flag("password", false), flag("required", false)};
// An absent `value`, `min` or `max` stays Null, whereas Input's absent `value` is the empty text.
constexpr Property kDatePicker[] = {
    of_kind("value", K::OptionalText), of_kind("min", K::OptionalText),
    of_kind("max", K::OptionalText), number("first_day_of_week", 0)};
constexpr Property kCheckbox[] = {text("label"), flag("checked", false),
                                  flag("indeterminate", false)};
constexpr Property kRadio[] = {text("label"), text("value"), of_kind("group", K::Any),
                               flag("checked", false)};
constexpr Property kRadioGroup[] = {text("name"), of_kind("value", K::Any)};
constexpr Property kSelect[] = {of_kind("value", K::Any), of_kind("options", K::Array),
                                flag("multiple", false)};
constexpr Property kMenu[] = {text("text")};
constexpr Property kButton[] = {text("text"), text("variant", "default")};
constexpr Property kSeparator[] = {text("orientation", "horizontal")};
constexpr Property kSlider[] = {number("value", 0),
                                number("min", 0),
                                number("max", 100),
                                number("step", 1),
                                text("orientation", "horizontal"),
                                flag("readonly", false)};
constexpr Property kProgress[] = {number("value", 0), number("min", 0), number("max", 100),
                                  flag("indeterminate", false), flag("show_text", false)};
constexpr Property kTabs[] = {of_kind("selected", K::TabsSelection), text("placement", "top")};
constexpr Property kTab[] = {text("title"), text("value"), flag("selected", false),
                             flag("closable", false), of_kind("icon", K::OptionalText)};
constexpr Property kListView[] = {of_kind("items", K::Array),
                                  of_kind("selected_index", K::OptionalNumber),
                                  flag("multiple", false)};
// `items` must stay ahead of `expanded_path_keys`, which is computed from the items already read.
constexpr Property kTreeView[] = {of_kind("items", K::Array), of_kind("selected_path", K::Array),
                                  flag("multiple", false),
                                  of_kind("expanded_path_keys", K::ExpandedPaths)};

} // namespace

// The array has static storage, so the span stays valid for the whole run.
std::span<const Property> common_properties() {
    return kCommon;
}

std::span<const Property> class_properties(GuiClass klass) {
    // The arrays differ in length; each converts to a span that carries its own count.
    switch (klass) {
    case GuiClass::Window: return kWindow;
    case GuiClass::VBox: return kVBox;
    case GuiClass::HBox: return kHBox;
    case GuiClass::Frame: return kFrame;
    case GuiClass::Label: return kLabel;
    case GuiClass::Text: return kText;
    case GuiClass::RichText: return kRichText;
    case GuiClass::Image: return kImage;
    case GuiClass::Input: return kInput;
    case GuiClass::DatePicker: return kDatePicker;
    case GuiClass::Checkbox: return kCheckbox;
    case GuiClass::Radio: return kRadio;
    case GuiClass::RadioGroup: return kRadioGroup;
    case GuiClass::Select: return kSelect;
    case GuiClass::Menu:
    case GuiClass::MenuItem: return kMenu;
    case GuiClass::Button: return kButton;
    case GuiClass::Separator: return kSeparator;
    case GuiClass::Slider: return kSlider;
    case GuiClass::Progress: return kProgress;
    case GuiClass::Tabs: return kTabs;
    case GuiClass::Tab: return kTab;
    case GuiClass::ListView: return kListView;
    case GuiClass::TreeView: return kTreeView;
    // A class without a case, Event among them, has no rows of its own; the empty span is an
    // ordinary answer, not an error.
    default: return {};
    }
}

} // namespace tevo::stdlib::gui
