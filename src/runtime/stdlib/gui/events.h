#pragma once

// Listeners and events. A widget's `listeners` field maps an event name to
// its listener records in registration order, each a Dict {id, handler,
// once, capture}; `listener_seq` numbers them per widget. Events are Event
// objects dispatched along the target's parents in three phases: capture
// from the root down, target, and bubble back up.

#include "runtime/stdlib/sdk/native_runtime.h"

#include <span>
#include <string_view>

namespace tevo::stdlib::gui {

// `on` (name, handler), `once` (name, handler), or an event alias method
// (handler): registers the listener and returns its ListenerToken.
Result<Value> add_listener(NativeRuntime& runtime, const Value& widget, std::string_view method,
                           const Positional& arguments, bool once);
// `off` (token): true when the token's listener was registered here and
// is now removed.
Result<Value> remove_listener(const Value& widget, std::string_view method,
                              const Positional& arguments);

// A new Event named `name` with `target` (held weakly) and `data`.
Value make_event(std::string_view name, const Value& target, Value data);
// Runs the listeners along the target's path; the event, or the first
// listener error.
Result<Value> dispatch_event(NativeRuntime& runtime, const Value& target, const Value& event);
Result<Value> dispatch_named_event(NativeRuntime& runtime, const Value& target,
                                   std::string_view name, Value data);

// The 15 event names that are also widget methods.
std::span<const std::string_view> event_aliases();
bool is_event_alias(std::string_view method);

// The methods of Event objects, every one without arguments; any other
// name is "unsupported method" once its count is checked.
std::span<const std::string_view> event_methods();
Result<Value> call_event_method(NativeRuntime& runtime, const Value& event, std::string_view method,
                                const Positional& arguments);

} // namespace tevo::stdlib::gui
