#pragma once

// The life of a Window: not shown, shown (after `show`), closed (`closed`
// true, `close_result` set, native window destroyed). `call` shows a window
// and waits in the backend until it is closed.

#include "runtime/stdlib/sdk/native_runtime.h"

#include <string_view>

namespace tevo::stdlib::gui {

// Fails unless the "gui" capability is allowed now: whatever reaches the
// native toolkit asks first.
Result<void> require_gui_capability(NativeRuntime& runtime);

Result<Value> show_window(NativeRuntime& runtime, const Value& window, std::string_view method,
                          size_t count);
// Refused when a "close_request" listener prevents the default or stops
// propagation.
Result<Value> close_window(NativeRuntime& runtime, const Value& window, std::string_view method,
                           const Positional& arguments);
// `call`: the window's close result once it is closed.
Result<Value> call_window(NativeRuntime& runtime, const Value& window, std::string_view method,
                          size_t count);
// `set_content`: the new content replaces every child but the menus.
Result<Value> set_content(const Value& window, std::string_view method,
                          const Positional& arguments);

} // namespace tevo::stdlib::gui
