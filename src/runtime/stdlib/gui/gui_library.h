#pragma once

// std/gui/objects: a widget toolkit whose objects keep their state in
// ordinary fields, with listeners and events dispatched along the widget
// tree; native windows and dialogs go through the backend (backend.h).

#include "runtime/stdlib/sdk/module.h"

#include <span>

namespace tevo::stdlib::gui {

std::span<const ImportPath> import_paths();

} // namespace tevo::stdlib::gui
