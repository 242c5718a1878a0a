#pragma once

// GUI objects and their state. Every widget, Event and ListenerToken is an
// ordinary object of a class record made for it alone, with a base value
// Dict {__gui_object: true} that routes its method calls to this library.
// All of its state lives in its fields, read with `field` and written with
// `set_field` and `set_weak_field`, which hand every write on to the
// backend's `sync_property`. Fields hold values in their stored form, so
// `field` reads composites through their shared cells.

#include "runtime/stdlib/gui/classes.h"
#include "runtime/stdlib/sdk/native_runtime.h"
#include "runtime/stdlib/sdk/sdk.h"

#include <string_view>
#include <vector>

namespace tevo::stdlib::gui {

// The codes of GUI errors.
inline constexpr std::string_view kPropTypeError = "GUI_PROP_TYPE";
inline constexpr std::string_view kEventHandlerError = "GUI_EVENT_HANDLER";
inline constexpr std::string_view kBackendError = "GUI_BACKEND";

// The thrown error "{code}: {message}".
TevoCoreError gui_error(std::string_view code, std::string_view message);

// A new GUI object of `klass` whose fields are `fields`; a widget class
// gets the built-in parent "Widget".
Value native_object(GuiClass klass, NativeFieldTable fields);

// A copy of the field's value, weak links resolved (Null once the target
// is gone) and shared cells looked through; Null for a missing field or a
// value that is not an Object. Never fails.
Value field(const Value& object, Symbol name);
// Stores the value under the name (a strong field), then syncs it to the
// backend. A value that is not an Object stores nothing.
void set_field(const Value& object, Symbol name, Value value);
// The same, holding the value weakly.
void set_weak_field(const Value& object, Symbol name, Value value);

// The value with shared cells replaced by their content, at most 32 times.
Value unshared_value(Value value);

// Null with Null, Booleans, Numbers closer than the double epsilon, texts
// byte for byte, Objects by identity; shared cells looked through; every
// other pair is unequal.
bool values_equal(const Value& left, const Value& right);

// Shapes of state values, seen through shared cells: only the writable
// Array and Dict count.
bool is_array(const Value& value);
bool is_dict(const Value& value);
// The elements of an Array, or an empty list for anything else.
std::vector<Value> array_elements(const Value& value);
Value new_array(std::vector<Value> items);
Value new_dict();

// "{method}() expects 0 arguments" unless no argument came, else the
// field's value.
Result<Value> getter(const Value& object, std::string_view method, size_t count, Symbol name);

} // namespace tevo::stdlib::gui
