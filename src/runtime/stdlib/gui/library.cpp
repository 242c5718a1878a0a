// The module's rows: the native functions, the meta Dict and the 27
// classes, with the routing of method calls on GUI objects.

#include "runtime/stdlib/gui/backend.h"
#include "runtime/stdlib/gui/classes.h"
#include "runtime/stdlib/gui/events.h"
#include "runtime/stdlib/gui/gui_library.h"
#include "runtime/stdlib/gui/properties.h"
#include "runtime/stdlib/gui/widget_methods.h"
#include "runtime/stdlib/gui/windows.h"
#include "runtime/stdlib/sdk/collections.h"
#include "runtime/stdlib/sdk/sdk.h"

#include <array>
#include <fmt/format.h>
#include <vector>

namespace tevo::stdlib::gui {

namespace {

// The same count is passed as lower and upper bound, so the match is exact. Only positional
// arguments are counted.
Result<void> require_function_arity(const NativeCall& call, size_t expected) {
    return expect_count_worded(call.arguments.positional.size(), expected, expected, [&] {
        return fmt::format("Wrong number of arguments for function '{}'", call.name);
    });
}

// One entry serves four function names and passes the called name on, so the backend can tell
// opening from saving and files from directories. The arity check comes first because the last
// line reads argument 0 without a test of its own.
Result<Value> file_dialog(NativeCall& call) {
    TRY(require_function_arity(call, 1));
    TRY(require_gui_capability(call.runtime));
    return backend().file_dialog(call.runtime, call.name, call.positional()[0]);
}

// A single row uses this entry, so the backend needs no function name. As with the files, the
// capability is required before the backend is reached.
Result<Value> colour_dialog(NativeCall& call) {
    TRY(require_function_arity(call, 1));
    TRY(require_gui_capability(call.runtime));
    return backend().colour_dialog(call.runtime, call.positional()[0]);
}

// The message boxes show nothing.
Result<Value> alert(NativeCall& call) {
    // The two arguments are counted but not read. No capability is required, as the backend is not
    // involved.
    TRY(require_function_arity(call, 2));
    return Value::boolean(false);
}

// Both functions answer null whatever they are given, so a script sees the same result as from a
// dialog without an answer.
Result<Value> confirm_or_prompt(NativeCall& call) {
    TRY(require_function_arity(call, 2));
    return Value();
}

constexpr FunctionRow kFunctions[] = {
    {"native_file_open", file_dialog},       {"native_file_save", file_dialog},
    {"native_directory_open", file_dialog},  {"native_directory_save", file_dialog},
    {"native_colour_picker", colour_dialog}, {"native_alert", alert},
    {"native_confirm", confirm_or_prompt},   {"native_prompt", confirm_or_prompt},
};

// Fixed values: nothing here asks the backend, so making the Dict needs no loaded toolkit.
Value meta_dict() {
    auto* entries = new DictBuffer();
    entries->entries.emplace("backend", Value::string("GTK4"));
    entries->entries.emplace("font_size_pixels", Value::number(16));
    entries->entries.emplace("font_name", Value::string("Sans"));
    entries->entries.emplace("font_point_size", Value::number(10));
    return make_dict(Kind::Dict, entries);
}

constexpr ValueRow kValues[] = {{"meta", meta_dict}};

// One constructor serves all classes and finds its class again from the called name. The unchecked
// dereference relies on the rows being registered under class_name, so that gui_class_named knows
// each name that arrives here.
Result<Value> construct(NativeCall& call) {
    return construct_object(call.runtime, *gui_class_named(call.class_name),
                            std::move(call.arguments));
}

// All widget classes share this entry; the class and the method name travel along so that
// call_widget_method can choose. Only positional arguments are passed on.
Result<Value> widget_method(NativeCall& call) {
    return call_widget_method(call.runtime, *call.receiver, *gui_class_named(call.class_name),
                              call.name, call.positional());
}

Result<Value> event_method(NativeCall& call) {
    return call_event_method(call.runtime, *call.receiver, call.name, call.positional());
}

// Every other name called on a widget or an Event is refused as the rows
// refuse named arguments, then fails as an unsupported method; those of a
// ListenerToken go on to the object model.
template <NativeEntry entry>
Result<Value> unlisted_method(NativeCall& call) {
    // Must come before the entry, which hands on positional arguments only: named ones would
    // otherwise be dropped without an error.
    TRY(refuse_named(call.name, call.named()));
    return entry(call);
}

// Each name gets the same entry, which tells the methods apart by the name in the call.
std::vector<MethodRow> rows_of(std::span<const std::string_view> names, NativeEntry entry) {
    std::vector<MethodRow> rows;
    rows.reserve(names.size());
    for (std::string_view name : names)
        rows.push_back({.name = name, .entry = entry});
    return rows;
}

// The 27 classes, made once: a widget class's rows come from its method
// names, which the widget method table gives per class.
struct GuiClasses {
    std::array<std::vector<MethodRow>, kGuiClassCount> methods;
    std::array<ClassRows, kGuiClassCount> classes;

    GuiClasses() {
        // The cast needs the enumerators of GuiClass to run from 0 to kGuiClassCount - 1 without
        // gaps. The same index then links a class, its method rows and its ClassRows.
        for (size_t i = 0; i < kGuiClassCount; ++i) {
            auto klass = static_cast<GuiClass>(i);
            ClassRows& rows = classes[i];
            rows = {.name = class_name(klass), .constructor = construct};
            if (is_widget_class(klass)) {
                methods[i] = rows_of(widget_method_names(klass), widget_method);
                rows.other_methods = unlisted_method<widget_method>;
            } else if (klass == GuiClass::Event) {
                methods[i] = rows_of(event_methods(), event_method);
                rows.other_methods = unlisted_method<event_method>;
            }
            // Set only after the branches have filled the list. A class that is neither a widget
            // nor Event arrives here with an empty list and no other_methods.
            rows.methods = methods[i];
        }
    }
};

} // namespace

std::span<const ImportPath> import_paths() {
    // Both statics are made at the first call and last until the program ends, so the returned
    // span stays valid. The classes come first because the path row is built from them.
    static const GuiClasses made;
    static const ImportPath paths[] = {{.path = "std/gui/objects",
                                        .functions = kFunctions,
                                        .classes = made.classes,
                                        .values = kValues}};
    return paths;
}

} // namespace tevo::stdlib::gui
