#pragma once

// ListView and TreeView in the toolkit. A ListView is a list box of
// left-aligned labels, rebuilt whole when `items` changes. A TreeView is a
// list view over a single selection over a tree list model whose rows are
// string objects holding "path key, tab, label": the path key names the
// item in `items`, the label is what the row shows. Children are made when
// a row is expanded, from `items` as they are then.

#include "runtime/stdlib/gui/gtk_backend/gtk_api.h"
#include "runtime/stdlib/sdk/native_runtime.h"

#include <optional>

namespace tevo::stdlib::gui::gtk_backend {

void rebuild_list_view(const GtkApi& api, Widget* list_box, const Value& widget);

Widget* build_tree_view(const GtkApi& api, NativeRuntime& runtime, const Value& widget);
// A new model for the widget's `items`, taken over by its selection.
void rebuild_tree_view_model(const GtkApi& api, const Value& widget);
// Expands exactly the rows named in `expanded_path_keys`, dispatching no
// events.
void apply_tree_view_expansion(const GtkApi& api, const Value& widget);

// The path (an Array of Numbers) of a tree row; none for a null row.
std::optional<Value> tree_list_row_path(const GtkApi& api, Object* row);

} // namespace tevo::stdlib::gui::gtk_backend
