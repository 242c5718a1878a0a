/*
 * Drives a window by keeping its state in fields of the window value and leaving the native work
 * to the backend. Showing and closing record the change in those fields and announce it through
 * named events, whose listeners may close the window themselves. A blocking call therefore reads
 * `closed` again after showing the window and after the backend returns. Replacing the content
 * stands apart: it edits the child list and the parent links.
 */
#include "runtime/stdlib/gui/windows.h"

#include "runtime/stdlib/gui/backend.h"
#include "runtime/stdlib/gui/classes.h"
#include "runtime/stdlib/gui/events.h"
#include "runtime/stdlib/gui/names.h"
#include "runtime/stdlib/gui/objects.h"
#include "runtime/stdlib/gui/tree.h"

#include <fmt/format.h>

namespace tevo::stdlib::gui {

namespace {

bool is_closed(const Value& window) {
    return field(window, names().closed).is_truthy();
}

} // namespace

Result<void> require_gui_capability(NativeRuntime& runtime) {
    if (runtime.is_denied(Capability::gui))
        return TevoCoreError::thrown("std/gui/objects is denied by runtime policy");
    return {};
}

Result<Value> show_window(NativeRuntime& runtime, const Value& window, std::string_view method,
                          size_t count) {
    TRY(expect_count(method, count, 0));
    TRY(require_gui_capability(runtime));
    TRY(backend().show_window(runtime, window));
    // Set only after the backend has succeeded, so a failed show leaves the window unshown, and
    // before the event, so an "open" listener already sees it as shown.
    set_field(window, names().shown, Value::boolean(true));
    TRY(dispatch_named_event(runtime, window, "open", Value()));
    return window;
}

Result<Value> close_window(NativeRuntime& runtime, const Value& window, std::string_view method,
                           const Positional& arguments) {
    const FieldNames& f = names();
    TRY(expect_count_worded(arguments.size(), 0, 1, [&] {
        return fmt::format("{}() expects at most 1 argument", method);
    }));
    // A second close returns here: no event is sent and the first close result stays.
    if (is_closed(window))
        return window;
    Value result = arguments.empty() ? Value() : arguments[0];
    Value request = TRY(dispatch_named_event(runtime, window, "close_request", result));
    // The dispatched request carries the listeners' verdict. Nothing has been written yet, so a
    // refused close leaves the window as it was and drops the proposed result.
    if (field(request, f.cancelled).is_truthy() || field(request, f.default_prevented).is_truthy())
        return window;
    // Both fields are written before "closed" is dispatched, so a listener can read the result,
    // and one that closes the window again stops at the check above.
    set_field(window, f.closed, Value::boolean(true));
    set_field(window, f.close_result, result);
    backend().destroy_window(window);
    TRY(dispatch_named_event(runtime, window, "closed", std::move(result)));
    return window;
}

Result<Value> call_window(NativeRuntime& runtime, const Value& window, std::string_view method,
                          size_t count) {
    const FieldNames& f = names();
    TRY(expect_count(method, count, 0));
    if (is_closed(window))
        return field(window, f.close_result);
    if (!field(window, f.shown).is_truthy()) {
        TRY(show_window(runtime, window, "show", 0));
        // An "open" listener may have closed it already: there is nothing
        // left to wait for.
        if (is_closed(window))
            return field(window, f.close_result);
    }
    TRY(require_gui_capability(runtime));
    TRY(backend().run_window(runtime, window));
    // If a close during the run went through `close_window`, the result is stored and "closed" was
    // already sent. Otherwise the steps below finish the close with a null result, so the event is
    // not sent twice.
    if (is_closed(window))
        return field(window, f.close_result);
    set_field(window, f.closed, Value::boolean(true));
    set_field(window, f.close_result, Value());
    TRY(dispatch_named_event(runtime, window, "closed", Value()));
    return field(window, f.close_result);
}

Result<Value> set_content(const Value& window, std::string_view method,
                          const Positional& arguments) {
    const FieldNames& f = names();
    TRY(expect_count(method, arguments.size(), 1));
    const Value& content = arguments[0];
    // Checked before any child is detached, so refused content leaves the window unchanged.
    if (!content.is_null() && (!is_widget(content) || is_menu_kind(content)))
        return gui_error(kPropTypeError, "set_content expects a non-menu Widget or null");
    std::vector<Value> kept;
    // With children [menu, button], the menu is kept and the button loses its parent link; the
    // list then holds only the menu when the new content is adopted. Null content stops there.
    for (Value& child : array_elements(field(window, f.children))) {
        if (is_menu_kind(child))
            kept.push_back(std::move(child));
        else
            set_weak_field(child, f.parent, Value());
    }
    set_field(window, f.children, new_array(std::move(kept)));
    set_field(window, f.content, content);
    if (!content.is_null())
        TRY(adopt_child(window, content));
    return window;
}

} // namespace tevo::stdlib::gui
