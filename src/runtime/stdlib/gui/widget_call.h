#pragma once

// One method call on a widget, as every widget method handler receives it,
// with the field its row of the method table names (absent when none).

#include "runtime/stdlib/gui/classes.h"
#include "runtime/stdlib/sdk/native_runtime.h"

#include <string_view>

namespace tevo::stdlib::gui {

struct WidgetCall {
    NativeRuntime& runtime;
    const Value& self;
    GuiClass klass;
    std::string_view method;
    const Positional& arguments;

    size_t count() const { return arguments.size(); }
};

using WidgetHandler = Result<Value> (*)(const WidgetCall& call, Symbol field);

// The methods of lists, trees, tabs and radio groups that do more
// than a field access; each ignores `field`.
Result<Value> add_item(const WidgetCall& call, Symbol);
Result<Value> clear_items(const WidgetCall& call, Symbol);
Result<Value> list_selected_item(const WidgetCall& call, Symbol);
Result<Value> selected_index_accessor(const WidgetCall& call, Symbol);
Result<Value> activate_index(const WidgetCall& call, Symbol);
Result<Value> tree_selected_item(const WidgetCall& call, Symbol);
Result<Value> selected_path_accessor(const WidgetCall& call, Symbol);
Result<Value> activate_path(const WidgetCall& call, Symbol);
Result<Value> expand_path(const WidgetCall& call, Symbol);
Result<Value> collapse_path(const WidgetCall& call, Symbol);
Result<Value> is_expanded(const WidgetCall& call, Symbol);
Result<Value> tabs_selected_accessor(const WidgetCall& call, Symbol);
Result<Value> tab_selected_accessor(const WidgetCall& call, Symbol);
Result<Value> value_accessor(const WidgetCall& call, Symbol);
Result<Value> checked_accessor(const WidgetCall& call, Symbol);

} // namespace tevo::stdlib::gui
