#pragma once

// The methods of the 25 widget classes: those every widget answers, the
// event aliases, and those of particular classes.

#include "runtime/runtime.h"
#include "runtime/stdlib/gui/classes.h"

#include <string_view>

namespace tevo::stdlib::gui {

Result<Value> call_widget_method(Runtime& runtime, const Value& widget, GuiClass klass,
                                 std::string_view method, const Positional& arguments);

// Whether a widget answers the name, whatever its class: what `can` sees.
bool is_listed_widget_method(std::string_view method);

} // namespace tevo::stdlib::gui
