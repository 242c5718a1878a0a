// The item lists of ListView and TreeView with their selections, and the
// expansion state of a TreeView's branches.

#include "runtime/stdlib/gui/events.h"
#include "runtime/stdlib/gui/items.h"
#include "runtime/stdlib/gui/names.h"
#include "runtime/stdlib/gui/objects.h"
#include "runtime/stdlib/gui/widget_call.h"
#include "runtime/value/records.h"

namespace tevo::stdlib::gui {

namespace {

// The only argument of a path method, normalised to Numbers.
Result<Value> path_argument(const WidgetCall& call) {
    // The count is checked first because the next line reads argument 0.
    TRY(expect_count(call.method, call.count(), 1));
    if (!is_array(call.arguments[0]))
        return gui_error(kPropTypeError, "selected_path expects an Array");
    // An element that gives no number becomes 0 and does not fail the call: ["1", "x"] becomes [1,
    // 0].
    return normalized_path(call.arguments[0]);
}

// Gives the key under which a branch is stored in expanded_path_keys, so [0, 2] and ["0", 2] both
// become "0/2".
Result<std::string> path_key_argument(const WidgetCall& call) {
    Value path = TRY(path_argument(call));
    return path_key_values(array_elements(path));
}

// Changes the one key and leaves those of deeper branches alone: collapsing "0" keeps "0/1", which
// is still marked when "0" is expanded again. The path is not checked against the items, and the
// event is dispatched even if the branch was already in the wanted state.
Result<Value> expand_or_collapse(const WidgetCall& call, bool expand) {
    const FieldNames& f = names();
    std::string key = TRY(path_key_argument(call));
    Value expanded = field(call.self, f.expanded_path_keys);
    if (!expanded.is(Kind::Dict))
        expanded = new_dict();
    auto& entries = mutable_dict(expanded).entries;
    if (expand)
        entries.insert_or_assign(std::move(key), Value::boolean(true));
    else
        entries.erase(key);
    // Storing the Dict again attaches a newly made one and lets set_field tell the backend. It
    // comes before the event so that listeners see the new state; if the dispatch fails, the
    // change remains and the error is returned.
    set_field(call.self, f.expanded_path_keys, std::move(expanded));
    TRY(dispatch_named_event(call.runtime, call.self, expand ? "expand" : "collapse", Value()));
    return call.self;
}

} // namespace

Result<Value> add_item(const WidgetCall& call, Symbol) {
    const FieldNames& f = names();
    TRY(expect_count(call.method, call.count(), 1));
    // Works on a copy of the elements and stores a new Array, so another holder of the old Array
    // does not see the added item. A field that holds no Array counts as an empty list.
    std::vector<Value> items = array_elements(field(call.self, f.items));
    items.push_back(call.arguments[0]);
    set_field(call.self, f.items, new_array(items));
    // Every branch opens again, also those collapsed before.
    if (call.klass == GuiClass::TreeView)
        set_field(call.self, f.expanded_path_keys, initial_expanded_tree_paths(items));
    return call.self;
}

Result<Value> clear_items(const WidgetCall& call, Symbol) {
    const FieldNames& f = names();
    TRY(expect_count(call.method, call.count(), 0));
    // The selection is reset along with the items, since an old index or path would otherwise
    // point into whatever is added next. A ListView has only an index to clear; a TreeView has a
    // path and its expanded branches.
    set_field(call.self, f.items, new_array({}));
    if (call.klass == GuiClass::ListView) {
        set_field(call.self, f.selected_index, Value());
    } else {
        set_field(call.self, f.selected_path, new_array({}));
        set_field(call.self, f.expanded_path_keys, new_dict());
    }
    return call.self;
}

// The stored index is turned into a position only here: 1.7 picks position 1, and 5 in a list of
// three items gives null. An item held in a shared cell is returned as its content.
Result<Value> list_selected_item(const WidgetCall& call, Symbol) {
    const FieldNames& f = names();
    TRY(expect_count(call.method, call.count(), 0));
    Value index = field(call.self, f.selected_index);
    Value items = field(call.self, f.items);
    if (!index.is_number() || !items.is(Kind::Array))
        return Value();
    const ArrayItems& list = array_items(items);
    uint64_t position = to_index(index.as_number());
    return position < list.size() ? unshared_value(list[position]) : Value();
}

// Without an argument it reads, with one it writes and returns the widget, so calls can be
// chained. Null clears the selection. The number is stored without a range check, and a failed
// conversion leaves the field as it was.
Result<Value> selected_index_accessor(const WidgetCall& call, Symbol) {
    const FieldNames& f = names();
    if (call.count() == 0)
        return field(call.self, f.selected_index);
    TRY(expect_count(call.method, call.count(), 1));
    const Value& given = call.arguments[0];
    Value index =
        given.is_null() ? Value() : Value::number(TRY(call.runtime.value_to_number(given)));
    set_field(call.self, f.selected_index, std::move(index));
    return call.self;
}

// Unlike selected_index_accessor it also dispatches "activate". The index is stored first, so a
// listener that asks for the selected item gets the new one.
Result<Value> activate_index(const WidgetCall& call, Symbol) {
    TRY(expect_count(call.method, call.count(), 1));
    double index = TRY(call.runtime.value_to_number(call.arguments[0]));
    set_field(call.self, names().selected_index, Value::number(index));
    TRY(dispatch_named_event(call.runtime, call.self, "activate", Value()));
    return call.self;
}

// An empty or unset path gives null, as does one that leaves the tree. Elements are converted
// again here because the field may hold values that never passed through path_argument.
Result<Value> tree_selected_item(const WidgetCall& call, Symbol) {
    const FieldNames& f = names();
    TRY(expect_count(call.method, call.count(), 0));
    std::vector<uint64_t> path;
    for (const Value& element : array_elements(field(call.self, f.selected_path)))
        path.push_back(to_index(index_number(element).value_or(0)));
    std::optional<Value> item = tree_item_at_path(array_elements(field(call.self, f.items)), path);
    return item ? std::move(*item) : Value();
}

// Reading returns a new Array, so a script that changes the result does not alter the widget's
// selection.
Result<Value> selected_path_accessor(const WidgetCall& call, Symbol) {
    const FieldNames& f = names();
    if (call.count() == 0)
        return new_array(array_elements(field(call.self, f.selected_path)));
    set_field(call.self, f.selected_path, TRY(path_argument(call)));
    return call.self;
}

// The path is validated before anything is stored: a wrong argument neither moves the selection
// nor dispatches the event.
Result<Value> activate_path(const WidgetCall& call, Symbol) {
    set_field(call.self, names().selected_path, TRY(path_argument(call)));
    TRY(dispatch_named_event(call.runtime, call.self, "activate", Value()));
    return call.self;
}

Result<Value> expand_path(const WidgetCall& call, Symbol) {
    return expand_or_collapse(call, true);
}

Result<Value> collapse_path(const WidgetCall& call, Symbol) {
    return expand_or_collapse(call, false);
}

// Only the presence of the key counts, not the value stored under it. Without a Dict in the field
// every branch is reported as collapsed.
Result<Value> is_expanded(const WidgetCall& call, Symbol) {
    std::string key = TRY(path_key_argument(call));
    Value expanded = field(call.self, names().expanded_path_keys);
    return Value::boolean(expanded.is(Kind::Dict) && dict_buffer(expanded).entries.contains(key));
}

} // namespace tevo::stdlib::gui
