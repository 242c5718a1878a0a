// The module surface: exports, native functions, constructors and the
// routing of method calls on GUI objects.

#include "runtime/collection/common.h"
#include "runtime/stdlib/gui/backend.h"
#include "runtime/stdlib/gui/classes.h"
#include "runtime/stdlib/gui/events.h"
#include "runtime/stdlib/gui/gui_library.h"
#include "runtime/stdlib/gui/properties.h"
#include "runtime/stdlib/gui/widget_methods.h"
#include "runtime/stdlib/gui/windows.h"
#include "runtime/value/records.h"

#include <fmt/format.h>

namespace tevo::stdlib::gui {

namespace {

Result<void> require_function_arity(const NativeCall& call, size_t expected) {
    if (call.arguments.positional.size() != expected)
        return TevoCoreError::runtime(
            fmt::format("Wrong number of arguments for function '{}'", call.name));
    return {};
}

Result<Value> file_dialog(NativeCall& call) {
    TRY(require_function_arity(call, 1));
    TRY(require_gui_capability(call.runtime));
    return backend().file_dialog(call.runtime, call.name, call.positional()[0]);
}

Result<Value> colour_dialog(NativeCall& call) {
    TRY(require_function_arity(call, 1));
    TRY(require_gui_capability(call.runtime));
    return backend().colour_dialog(call.runtime, call.positional()[0]);
}

// The message boxes show nothing.
Result<Value> alert(NativeCall& call) {
    TRY(require_function_arity(call, 2));
    return Value::boolean(false);
}

Result<Value> confirm_or_prompt(NativeCall& call) {
    TRY(require_function_arity(call, 2));
    return Value();
}

constexpr NativeFunctionRow kFunctions[] = {
    {"native_file_open", file_dialog},       {"native_file_save", file_dialog},
    {"native_directory_open", file_dialog},  {"native_directory_save", file_dialog},
    {"native_colour_picker", colour_dialog}, {"native_alert", alert},
    {"native_confirm", confirm_or_prompt},   {"native_prompt", confirm_or_prompt},
};

Value meta_dict() {
    auto* entries = new DictBuffer();
    entries->entries.emplace("backend", Value::string("GTK4"));
    entries->entries.emplace("font_size_pixels", Value::number(16));
    entries->entries.emplace("font_name", Value::string("Sans"));
    entries->entries.emplace("font_point_size", Value::number(10));
    return make_dict(Kind::Dict, entries);
}

ExportTable exports(std::string_view) {
    ExportTable table;
    for (size_t i = 0; i < kGuiClassCount; ++i) {
        std::string_view name = class_name(static_cast<GuiClass>(i));
        table.insert_or_assign(std::string(name), Value::builtin_class(name));
    }
    for (const NativeFunctionRow& row : kFunctions)
        export_function(table, row.name, row.name);
    table.insert_or_assign("meta", meta_dict());
    return table;
}

NativeEntry find_function(std::string_view native_name) {
    return find_row(kFunctions, native_name);
}

Result<Value> construct(NativeCall& call) {
    std::optional<GuiClass> klass = gui_class_named(call.class_name);
    if (!klass)
        return TevoCoreError::runtime(
            fmt::format("cannot construct GUI class '{}'", call.class_name));
    return construct_object(call.runtime, *klass, std::move(call.arguments));
}

NativeEntry find_constructor(std::string_view class_name) {
    return is_gui_class(class_name) ? construct : nullptr;
}

Result<Value> widget_method(NativeCall& call) {
    TRY(collection::common::refuse_named(call.name, call.named()));
    return call_widget_method(call.runtime, *call.receiver, *gui_class_named(call.class_name),
                              call.name, call.positional());
}

Result<Value> event_method(NativeCall& call) {
    TRY(collection::common::refuse_named(call.name, call.named()));
    return call_event_method(call.runtime, *call.receiver, call.name, call.positional());
}

// Every method call on a widget or an Event is this library's; those of a
// ListenerToken go on to the object model.
NativeEntry find_object_method(std::string_view class_name, std::string_view) {
    std::optional<GuiClass> klass = gui_class_named(class_name);
    if (!klass || *klass == GuiClass::ListenerToken)
        return nullptr;
    return *klass == GuiClass::Event ? event_method : widget_method;
}

bool has_object_method(std::string_view class_name, std::string_view method) {
    std::optional<GuiClass> klass = gui_class_named(class_name);
    if (!klass)
        return false;
    if (is_widget_class(*klass))
        return is_listed_widget_method(method);
    return *klass == GuiClass::Event && is_event_method(method);
}

} // namespace

const NativeLibrary library = {
    .exports = exports,
    .find_function = find_function,
    .find_constructor = find_constructor,
    .find_object_method = find_object_method,
    .has_object_method = has_object_method,
};

bool is_gui_class(std::string_view name) {
    return gui_class_named(name).has_value();
}

} // namespace tevo::stdlib::gui
