/*
 * Maps GuiClass values to class names and interned symbols, and tests runtime values by the name
 * of their class record. One name table feeds it all: the symbols are interned from it once, and
 * the reverse lookup scans it. The object tests fetch the class record through a helper that gives
 * null for a value that is not an Object, so they answer false for such a value.
 */
#include "runtime/stdlib/gui/classes.h"

#include "runtime/object/object.h"

#include <array>

namespace tevo::stdlib::gui {

namespace {

// Indexed by the numeric value of GuiClass, so the order must match the enumerators: Window is 1
// in both.
constexpr std::array<std::string_view, kGuiClassCount> kNames = {
    "Widget",   "Window", "VBox",     "HBox",       "Frame",     "Label",         "Text",
    "RichText", "Image",  "Input",    "DatePicker", "Checkbox",  "Radio",         "RadioGroup",
    "Select",   "Menu",   "MenuItem", "Button",     "Separator", "Slider",        "Progress",
    "Tabs",     "Tab",    "ListView", "TreeView",   "Event",     "ListenerToken",
};

const std::array<Symbol, kGuiClassCount>& symbols() {
    // Filled on the first call; C++ initialises a function-local static once even when threads
    // race for it.
    static const std::array<Symbol, kGuiClassCount> interned = [] {
        std::array<Symbol, kGuiClassCount> made;
        for (size_t i = 0; i < kGuiClassCount; ++i)
            made[i] = Symbol::intern(kNames[i]);
        return made;
    }();
    return interned;
}

const UserClassValue* class_of(const Value& value) {
    return value.is(Kind::Object) ? value.as<ObjectValue>()->klass.get() : nullptr;
}

} // namespace

std::string_view class_name(GuiClass klass) {
    return kNames[static_cast<size_t>(klass)];
}

Symbol class_symbol(GuiClass klass) {
    return symbols()[static_cast<size_t>(klass)];
}

std::optional<GuiClass> gui_class_named(std::string_view name) {
    for (size_t i = 0; i < kGuiClassCount; ++i)
        if (kNames[i] == name)
            return static_cast<GuiClass>(i);
    return std::nullopt;
}

bool is_object_of(const Value& value, GuiClass klass) {
    const UserClassValue* own = class_of(value);
    return own && own->name == class_symbol(klass);
}

bool is_widget(const Value& value) {
    Symbol widget = class_symbol(GuiClass::Widget);
    // Parent chains are finite: a class's parent exists before the class.
    for (const UserClassValue* klass = class_of(value); klass; klass = klass->parent.get()) {
        if (klass->name == widget)
            return true;
        // A built-in parent is recorded only by name, so where the chain of records ends that name
        // decides.
        if (!klass->parent)
            return klass->builtin_parent == widget;
    }
    return false;
}

bool is_menu_kind(const Value& value) {
    return is_object_of(value, GuiClass::Menu) || is_object_of(value, GuiClass::MenuItem);
}

bool same_object(const Value& left, const Value& right) {
    return left.is(Kind::Object) && right.is(Kind::Object) && left.record() == right.record();
}

} // namespace tevo::stdlib::gui
