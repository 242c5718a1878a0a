#pragma once

// Construction of GUI objects from a constructor call's positional values
// and named arguments, the readers that fetch and convert named arguments
// and dialog options, and the property setters of the widget methods. The
// property names and defaults here are what every other GUI file reads.

#include "runtime/stdlib/gui/classes.h"
#include "runtime/stdlib/sdk/native_runtime.h"

#include <optional>
#include <string>
#include <string_view>

namespace tevo::stdlib::gui {

// A new object of the GUI class named `klass`; takes both argument lists.
Result<Value> construct_object(NativeRuntime& runtime, GuiClass klass, CallArguments arguments);

// The options of the native dialogs: a Dict searched by key or a PairList
// searched in order (first pair wins), seen through shared cells; any other
// value holds nothing.
std::optional<Value> dialog_prop(const Value& options, std::string_view key);
Result<bool> dialog_bool_prop(NativeRuntime& runtime, const Value& options, std::string_view key,
                              bool fallback);
// The fallback also when the value is Null.
Result<std::string> dialog_string_prop(NativeRuntime& runtime, const Value& options,
                                       std::string_view key, std::string_view fallback);

// Setters of one field from the only argument, returning the widget: the
// argument's text (Null gives the empty text), or its truthiness.
Result<Value> set_string(NativeRuntime& runtime, const Value& widget, std::string_view method,
                         const Positional& arguments, Symbol name);
Result<Value> set_bool(NativeRuntime& runtime, const Value& widget, std::string_view method,
                       const Positional& arguments, Symbol name);
// Select's add_option: appends the argument, unconverted, to `options`.
Result<Value> add_option(const Value& widget, std::string_view method, const Positional& arguments);

} // namespace tevo::stdlib::gui
