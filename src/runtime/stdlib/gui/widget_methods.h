#pragma once

// The methods of the 25 widget classes: those every widget answers, the
// event aliases, and those of particular classes.

#include "runtime/stdlib/gui/classes.h"
#include "runtime/stdlib/sdk/native_runtime.h"

#include <string_view>
#include <vector>

namespace tevo::stdlib::gui {

Result<Value> call_widget_method(NativeRuntime& runtime, const Value& widget, GuiClass klass,
                                 std::string_view method, const Positional& arguments);

// The names a widget of the class answers to `can`: the widget method
// list and the event aliases, whatever the class (a listed name the class
// does not implement fails when called), and the names beyond the list
// that the class implements.
std::vector<std::string_view> widget_method_names(GuiClass klass);

} // namespace tevo::stdlib::gui
