#pragma once

// Selections that two sides hold: a Tabs' `selected` and the `selected`
// flags of its Tab children, a RadioGroup's `value` and the `checked`
// flags of its Radio children. Each sync makes the children's flags agree
// with the container.

#include "runtime/stdlib/sdk/native_runtime.h"

namespace tevo::stdlib::gui {

// The children of class Tab, or Radio, in order, as an Array.
Value tab_children(const Value& tabs);
Value radio_children(const Value& group);
// The first Tab child whose `selected` is truthy; Null when none.
Value selected_tab(const Value& tabs);

// With `selected` Null, the first selected Tab child's value becomes the
// selection; then every Tab child is flagged when its value equals it.
void sync_tabs_children(const Value& tabs);
// Every Radio child is checked when its value equals the group's value.
void sync_radio_group_children(const Value& group);

} // namespace tevo::stdlib::gui
