#pragma once

// The widget tree: children held strongly in `children`, the parent only
// weakly in `parent`, both sides kept in step by adoption and removal;
// searches of a subtree by id and of the window that owns a widget.

#include "runtime/stdlib/sdk/native_runtime.h"

#include <string_view>
#include <vector>

namespace tevo::stdlib::gui {

// Makes `child` the last child of `parent`, taking it from its previous
// parent first. Fails for a child that is not a widget, or that is the
// parent itself or one of its ancestors.
Result<void> adopt_child(const Value& parent, const Value& child);
// Drops every occurrence of `child` from the parent's children and clears
// its `parent` when that names this parent. Never fails.
void remove_child(const Value& parent, const Value& child);

// The first widget of the subtree, node before its children, whose `id`
// is the String `id`; Null when none.
Value find_by_id(const Value& node, std::string_view id);

// The widget followed by its parent, its parent's parent and so on, as far
// as the parents are widgets; a chain that comes back to a widget already
// on it ends there.
std::vector<Value> ancestry(const Value& widget);

// The Window that is the value or one of its ancestors; Null when none.
Value owner_window(const Value& value);

// The children that are Menus or MenuItems, in order; the first child that
// is neither (Null when none).
Value menu_widgets(const Value& widget);
Value first_non_menu_child(const Value& widget);

} // namespace tevo::stdlib::gui
