#pragma once

// std/gui/objects: a widget toolkit whose objects keep their state in
// ordinary fields, with listeners and events dispatched along the widget
// tree; native windows and dialogs go through the backend (backend.h).

#include "runtime/stdlib/native_library.h"

namespace tevo::stdlib::gui {

extern const NativeLibrary library;

// Exactly one of the 27 class names.
bool is_gui_class(std::string_view name);

} // namespace tevo::stdlib::gui
