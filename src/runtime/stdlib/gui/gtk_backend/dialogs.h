#pragma once

// The modal native dialogs behind native_file_open, native_file_save,
// native_directory_open, native_directory_save and native_colour_picker.
// Each exists for the length of its call: made, shown, iterated until it
// answers (or it or its parent window goes), destroyed.

#include "runtime/stdlib/sdk/native_runtime.h"

#include <string_view>

namespace tevo::stdlib::gui::gtk_backend {

// A path String, an Array of them, or Null.
Result<Value> native_file_dialog(NativeRuntime& runtime, std::string_view function,
                                 const Value& options);
// A "#rrggbb" String.
Result<Value> native_colour_dialog(NativeRuntime& runtime, const Value& options);

} // namespace tevo::stdlib::gui::gtk_backend
