/*
 * Turns script values into list positions, tree paths and path keys, and walks trees of nested
 * items. A path element passes through index_number and then to_index, so numbers, numeric strings
 * and shared cells all end as 64-bit positions, and both key functions meet in one join, so equal
 * paths give equal keys. tree_item_children alone decides what counts as a branch; the lookup by
 * path and the initial expansion both descend through it.
 */
#include "runtime/stdlib/gui/items.h"

#include "common/stack.h"
#include "runtime/stdlib/gui/objects.h"
#include "runtime/value/records.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <fmt/format.h>
#include <limits>

namespace tevo::stdlib::gui {

namespace {

// Ends the unwrapping of a chain of cells that is very long or closes on itself. What remains then
// is still a Cell and gives no number.
constexpr int kMaxCellHops = 32;
constexpr std::string_view kChildrenKey = "children";

// The text must be consumed to its end: "1.5" gives 1.5 and "+5" gives 5, while "12px", " 3" and
// the empty string give nothing. "+-5" keeps its plus sign and is therefore refused.
std::optional<double> parse_whole_number(std::string_view text) {
    // A leading plus sign is part of the number's syntax; from_chars takes
    // none.
    if (text.size() > 1 && text[0] == '+' && text[1] != '-' && text[1] != '+')
        text.remove_prefix(1);
    double number = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
    if (error != std::errc() || end != text.data() + text.size() || text.empty())
        return std::nullopt;
    return number;
}

// Shared cells can make an item its own descendant; such an item is
// entered but not walked again below itself.
void mark_tree_expanded(const std::vector<Value>& items, std::vector<uint64_t>& prefix,
                        std::vector<const HeapObject*>& cells_on_path, DictBuffer& map) {
    // The recursion is as deep as the script's data. Near the end of the stack the walk stops
    // quietly, and deeper branches get no entry in the map.
    if (stack_nearly_exhausted())
        return;
    for (size_t i = 0; i < items.size(); ++i) {
        std::vector<Value> children = tree_item_children(items[i]);
        if (children.empty())
            continue;
        // The prefix holds the path of the branch being visited. If item 0 has children and its
        // child 1 has children too, the keys are "0" and "0/1".
        prefix.push_back(i);
        map.entries.insert_or_assign(path_key_usize(prefix), Value::boolean(true));
        const HeapObject* cell = items[i].is(Kind::Cell) ? items[i].record() : nullptr;
        if (!cell ||
            std::find(cells_on_path.begin(), cells_on_path.end(), cell) == cells_on_path.end()) {
            // An unshared item pushes a null, which keeps push and pop balanced. Because the cell
            // is popped again, one cell used in two sibling branches is walked in both.
            cells_on_path.push_back(cell);
            mark_tree_expanded(children, prefix, cells_on_path, map);
            cells_on_path.pop_back();
        }
        prefix.pop_back();
    }
}

} // namespace

std::optional<double> index_number(const Value& value) {
    const Value* current = &value;
    for (int hops = 0; current->is(Kind::Cell) && hops < kMaxCellHops; ++hops)
        current = &cell_content(*current);
    if (current->is_number())
        return current->as_number();
    if (current->is_string())
        return parse_whole_number(current->text());
    return std::nullopt;
}

// The bound, as a double, is 2 to the power 64, so whatever passes the checks fits the cast, which
// would otherwise be undefined. 2.9 gives 2 and -1 gives 0.
uint64_t to_index(double number) {
    if (std::isnan(number) || number <= 0)
        return 0;
    if (number >= 18446744073709551615.0)
        return std::numeric_limits<uint64_t>::max();
    return static_cast<uint64_t>(number);
}

Value normalized_path(const Value& path) {
    std::vector<Value> numbers;
    for (const Value& element : array_elements(path))
        numbers.push_back(Value::number(index_number(element).value_or(0)));
    return new_array(std::move(numbers));
}

std::string path_key_values(const std::vector<Value>& path) {
    std::vector<uint64_t> indices;
    indices.reserve(path.size());
    for (const Value& element : path)
        indices.push_back(to_index(index_number(element).value_or(0)));
    return path_key_usize(indices);
}

std::string path_key_usize(const std::vector<uint64_t>& path) {
    return fmt::format("{}", fmt::join(path, "/"));
}

// The first "children" pair of a PairList decides. An entry that is not an Array gives the same
// empty result as no entry, so such an item is a leaf.
std::vector<Value> tree_item_children(const Value& item) {
    Value plain = unshared_value(item);
    if (plain.is(Kind::Dict)) {
        const auto& entries = dict_buffer(plain).entries;
        auto found = entries.find(std::string(kChildrenKey));
        if (found != entries.end())
            return array_elements(found->second);
    } else if (plain.is(Kind::PairList)) {
        for (const auto& [key, value] : pair_list_items(plain))
            if (key == kChildrenKey)
                return array_elements(unshared_value(value));
    }
    return {};
}

std::optional<Value> tree_item_at_path(const std::vector<Value>& items,
                                       const std::vector<uint64_t>& path) {
    if (path.empty())
        return std::nullopt;
    std::vector<Value> level = items;
    Value current;
    for (uint64_t index : path) {
        if (index >= level.size())
            return std::nullopt;
        // The item is copied out before its level is replaced, since the assignment below destroys
        // the vector it came from. For [0, 2] this takes top-level item 0 and then the third of
        // its children.
        current = level[index];
        level = tree_item_children(current);
    }
    return unshared_value(current);
}

Value initial_expanded_tree_paths(const std::vector<Value>& items) {
    Value expanded = new_dict();
    std::vector<uint64_t> prefix;
    std::vector<const HeapObject*> cells_on_path;
    mark_tree_expanded(items, prefix, cells_on_path, mutable_dict(expanded));
    return expanded;
}

} // namespace tevo::stdlib::gui
