#pragma once

// The 27 classes of std/gui/objects and the tests GUI code makes of
// objects. Every GUI object has a class record of its own, so classes are
// told apart by name, never by identity.

#include "common/symbol.h"
#include "runtime/value/value.h"

#include <cstdint>
#include <optional>
#include <string_view>

namespace tevo::stdlib::gui {

// The 25 widget classes come first.
enum class GuiClass : uint8_t {
    Widget,
    Window,
    VBox,
    HBox,
    Frame,
    Label,
    Text,
    RichText,
    Image,
    Input,
    DatePicker,
    Checkbox,
    Radio,
    RadioGroup,
    Select,
    Menu,
    MenuItem,
    Button,
    Separator,
    Slider,
    Progress,
    Tabs,
    Tab,
    ListView,
    TreeView,
    Event,
    ListenerToken,
};

inline constexpr size_t kGuiClassCount = 27;

constexpr bool is_widget_class(GuiClass klass) {
    return klass < GuiClass::Event;
}

std::string_view class_name(GuiClass klass);
Symbol class_symbol(GuiClass klass);
// The class of exactly that name (case-sensitive), if it is a GUI class.
std::optional<GuiClass> gui_class_named(std::string_view name);

// A set of classes, one bit each.
using ClassSet = uint32_t;
constexpr ClassSet class_bit(GuiClass klass) {
    return ClassSet{1} << static_cast<unsigned>(klass);
}
constexpr ClassSet kAllWidgetClasses = class_bit(GuiClass::Event) - 1;

// An Object whose class is named exactly after `klass`.
bool is_object_of(const Value& value, GuiClass klass);
// The widget test: an Object whose class, or a parent of it, is named
// "Widget" (a built-in parent counts by its name).
bool is_widget(const Value& value);
// An Object of class Menu or MenuItem.
bool is_menu_kind(const Value& value);
// Two Objects that are one object.
bool same_object(const Value& left, const Value& right);

} // namespace tevo::stdlib::gui
