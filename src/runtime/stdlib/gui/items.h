#pragma once

// Items of ListView and TreeView, tree paths and path keys. A tree item is
// a Dict or a PairList whose "children" entry holds its child items as an
// Array; anything else is a leaf. A path lists indices from the top level
// down; its key joins them with "/" ([0, 2] gives "0/2") and names a
// branch in a TreeView's `expanded_path_keys`.

#include "runtime/stdlib/sdk/native_runtime.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tevo::stdlib::gui {

// A Number itself, a String that is wholly a floating-point number, the
// content of a shared cell; nothing for anything else.
std::optional<double> index_number(const Value& value);
// A list position: truncated toward zero, negative numbers and NaN 0,
// saturating at the largest 64-bit unsigned value.
uint64_t to_index(double number);

// A path given by a script as Numbers: each element as `index_number`,
// 0 where it gives nothing.
Value normalized_path(const Value& path);
std::string path_key_values(const std::vector<Value>& path);
std::string path_key_usize(const std::vector<uint64_t>& path);

// The item's child items, or none.
std::vector<Value> tree_item_children(const Value& item);
// The item at the path; none for the empty path or one that leaves the
// tree.
std::optional<Value> tree_item_at_path(const std::vector<Value>& items,
                                       const std::vector<uint64_t>& path);
// A Dict holding the path key of every branch of the tree, each with true.
Value initial_expanded_tree_paths(const std::vector<Value>& items);

} // namespace tevo::stdlib::gui
