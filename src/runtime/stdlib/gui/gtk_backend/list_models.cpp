/*
 * Fills list boxes and builds tree views from a widget's `items`, and turns expansion and
 * activation in the tree back into fields and events of the widget. Each tree row carries its own
 * path as text, so any callback can get from a toolkit row to the item without a separate map. The
 * registries in the backend state tie a widget to its current model and selection; a model must be
 * registered before expansion is applied, since that step looks it up. Changes the backend makes
 * itself run under an echo scope, so that they are not taken for user actions.
 */
#include "runtime/stdlib/gui/gtk_backend/list_models.h"

#include "runtime/stdlib/gui/events.h"
#include "runtime/stdlib/gui/gtk_backend/api_cache.h"
#include "runtime/stdlib/gui/gtk_backend/backend_state.h"
#include "runtime/stdlib/gui/gtk_backend/connections.h"
#include "runtime/stdlib/gui/gtk_backend/field_readers.h"
#include "runtime/stdlib/gui/gtk_backend/signals.h"
#include "runtime/stdlib/gui/items.h"
#include "runtime/stdlib/gui/names.h"
#include "runtime/stdlib/gui/objects.h"
#include "runtime/value/records.h"

#include <absl/container/flat_hash_set.h>
#include <charconv>

namespace tevo::stdlib::gui::gtk_backend {

namespace {

// ---- Row texts ----

std::string row_text(const std::vector<uint64_t>& path, const Value& item) {
    // The path goes first because it holds no tab, which lets the first tab end it whatever the
    // label contains. The second child of the first item, labelled Docs, gives the path 0/1, a
    // tab, then Docs.
    return path_key_usize(path) + '\t' + item_label(item);
}

// The indices of the path key before the first tab; pieces that are not
// unsigned decimal numbers are left out.
std::vector<uint64_t> row_text_path(std::string_view text) {
    // Without a tab, find gives npos and the whole text is taken as the path.
    text = text.substr(0, text.find('\t'));
    std::vector<uint64_t> path;
    for (size_t start = 0;;) {
        size_t slash = text.find('/', start);
        // For the last piece slash is npos, and substr clamps the huge length to the end of the
        // text.
        std::string_view piece = text.substr(start, slash - start);
        uint64_t index = 0;
        auto [end, error] = std::from_chars(piece.data(), piece.data() + piece.size(), index);
        // The end check refuses partly numeric pieces such as 12x, and the error check refuses
        // numbers too large for 64 bits. So 1/x/2 gives the indices 1 and 2.
        if (!piece.empty() && error == std::errc() && end == piece.data() + piece.size())
            path.push_back(index);
        if (slash == std::string_view::npos)
            return path;
        start = slash + 1;
    }
}

std::string_view row_label(std::string_view text) {
    // Only the first tab separates, so a label that contains tabs is kept whole.
    size_t tab = text.find('\t');
    return tab == std::string_view::npos ? text : text.substr(tab + 1);
}

std::string item_text(const GtkApi& api, Object* string_object) {
    return text_from_toolkit(api.gtk_string_object_get_string(string_object));
}

// The rows of one level: the top level of `items` (always a list), or the
// children of the item at `parent` (null when it has none).
Object* string_list_for_items(const GtkApi& api, const Value& widget,
                              const std::vector<uint64_t>* parent) {
    std::vector<Value> items = array_elements(field(widget, names().items));
    std::vector<Value> nodes;
    if (!parent) {
        nodes = std::move(items);
    } else if (std::optional<Value> item = tree_item_at_path(items, *parent)) {
        nodes = tree_item_children(*item);
    }
    // Null tells the toolkit that the row is a leaf without an expander arrow. An empty top level
    // still gets a list, because the tree model needs a root.
    if (parent && nodes.empty())
        return nullptr;
    Object* list = api.gtk_string_list_new(nullptr);
    std::vector<uint64_t> path = parent ? *parent : std::vector<uint64_t>();
    // Adds a slot for the child index that the loop overwrites. With parent path 2 and two
    // children the rows are named 2/0 and 2/1.
    path.push_back(0);
    for (size_t i = 0; i < nodes.size(); ++i) {
        path.back() = i;
        api.gtk_string_list_append(list, c_string(row_text(path, nodes[i])).c_str());
    }
    return list;
}

// ---- The tree list model ----

struct TreeModelData {
    Value widget;
    // Borrowed, and used only to recognise the registry entry. A counted reference would keep the
    // model alive for ever, since this struct is freed only when the model is destroyed.
    Object* model = nullptr;
};

// Called by the toolkit when it needs the children of a row. It must not throw or report an error,
// so any failure is answered as no children.
Object* tree_list_create_children(void* item, void* user_data) {
    Result<const GtkApi*> api = gtk_api();
    if (!item || !user_data || api.is_error())
        return nullptr;
    std::vector<uint64_t> path = row_text_path(item_text(*api.value(), static_cast<Object*>(item)));
    return string_list_for_items(*api.value(), static_cast<TreeModelData*>(user_data)->widget,
                                 &path);
}

// GTK destroys the model: its registry entry, when it still names it, goes.
void drop_tree_list_model_data(void* user_data) {
    auto* data = static_cast<TreeModelData*>(user_data);
    if (!data)
        return;
    backend_state().tree_models.forget(object_key(data->widget), data->model);
    delete data;
}

Object* create_tree_list_model(const GtkApi& api, const Value& widget) {
    // The model owns this from here on and frees it through drop_tree_list_model_data.
    auto* data = new TreeModelData{widget};
    // The model takes over the root list. The first zero makes it hand out tree rows instead of
    // bare string objects, which the expander needs; the second leaves new rows collapsed.
    Object* model =
        api.gtk_tree_list_model_new(string_list_for_items(api, widget, nullptr), 0, 0,
                                    tree_list_create_children, data, drop_tree_list_model_data);
    data->model = model;
    return model;
}

// The registry's model of the widget and the row at `position`, whose
// reference the caller drops.
Object* model_row(const GtkApi& api, Object* model, unsigned position) {
    // A position past the end also gives null, so callers test the row and not the position.
    return model ? api.gtk_tree_list_model_get_row(model, position) : nullptr;
}

// ---- Callbacks ----

struct FactoryData {
    Value widget;
    KeptRuntime runtime;
};
using SharedFactoryData = std::shared_ptr<FactoryData>;

// The "notify::expanded" connection of one row; the row leaves the bound
// set with it, so a new row at the same address is connected again.
struct RowExpansion {
    SignalHandler handler;
    const Object* row;
    ~RowExpansion() { backend_state().bound_rows.erase(row); }
};

void tree_row_expanded_signal(Object* row, void*, RowExpansion* expansion) {
    // Expansion applied from the widget's own field arrives here too; the echo flag stops it from
    // being dispatched as a user event.
    if (!expansion || backend_state().echo)
        return;
    Result<const GtkApi*> api = gtk_api();
    if (api.is_error())
        return;
    std::optional<Value> path = tree_list_row_path(*api.value(), row);
    if (!path)
        return;
    bool expanded = api.value()->gtk_tree_list_row_get_expanded(row) != 0;
    std::string key = path_key_values(array_elements(*path));
    // The runtime and the widget are copied out because a listener may rebuild the tree, which can
    // free `expansion` during the dispatch.
    KeptRuntime kept = expansion->handler.runtime;
    NativeRuntime& runtime = kept.runtime();
    Value widget = expansion->handler.widget;
    Value keys = field(widget, names().expanded_path_keys);
    if (!keys.is(Kind::Dict))
        keys = new_dict();
    // The toolkit may repeat a notification: only a change is an event.
    if (dict_buffer(keys).entries.contains(key) == expanded)
        return;
    auto& entries = mutable_dict(keys).entries;
    if (expanded)
        entries.insert_or_assign(key, Value::boolean(true));
    else
        entries.erase(key);
    {
        // The scope ends before the dispatch, so changes that listeners make are not mistaken for
        // echoes.
        EchoScope echo(true);
        set_field(widget, names().expanded_path_keys, std::move(keys));
    }
    dispatch_from_toolkit(runtime, widget, expanded ? "expand" : "collapse");
}

void tree_factory_setup(Object*, Object* list_item, SharedFactoryData* data) {
    Result<const GtkApi*> api = gtk_api();
    // The expander functions are optional in the table, so both are tested. Without the setter the
    // expander stays without a label, and binding then skips the text.
    if (!data || api.is_error() || !api.value()->gtk_tree_expander_new)
        return;
    const GtkApi& gtk = *api.value();
    Widget* expander = gtk.gtk_tree_expander_new();
    if (gtk.gtk_tree_expander_set_child) {
        Widget* label = gtk.gtk_label_new("");
        gtk.gtk_label_set_xalign(label, 0.0F);
        gtk.gtk_tree_expander_set_child(expander, label);
    }
    gtk.gtk_list_item_set_child(list_item, expander);
}

// List items are recycled while scrolling, so this runs again for the same expander with another
// row and has to replace both row and text.
void tree_factory_bind(Object*, Object* list_item, SharedFactoryData* data) {
    Result<const GtkApi*> api = gtk_api();
    if (!data || api.is_error())
        return;
    const GtkApi& gtk = *api.value();
    Widget* expander = gtk.gtk_list_item_get_child(list_item);
    Object* row = gtk.gtk_list_item_get_item(list_item);
    if (!expander || !row)
        return;
    gtk.gtk_tree_expander_set_list_row(expander, row);
    // This call gives a reference that must be dropped, unlike the row above, which the list item
    // lends. The text is copied out before the drop.
    Object* item = gtk.gtk_tree_list_row_get_item(row);
    if (!item)
        return;
    std::string text = item_text(gtk, item);
    gtk.g_object_unref(item);
    if (Widget* label = gtk.gtk_tree_expander_get_child(expander))
        gtk.gtk_label_set_text(label, c_string(row_label(text)).c_str());
    if (!backend_state().bound_rows.insert(row).second)
        return;
    // The event name is empty because tree_row_expanded_signal picks expand or collapse from the
    // state of the row.
    SignalHandler handler{"", (*data)->widget, (*data)->runtime, SignalKind::TreeSelection};
    connect_owned(gtk, row, "notify::expanded", tree_row_expanded_signal,
                  std::make_unique<RowExpansion>(RowExpansion{std::move(handler), row}));
}

void listview_activate_signal(Widget*, unsigned position, SignalHandler* handler) {
    if (!handler)
        return;
    Result<const GtkApi*> api = gtk_api();
    if (api.is_error())
        return;
    const GtkApi& gtk = *api.value();
    KeptRuntime kept = handler->runtime;
    NativeRuntime& runtime = kept.runtime();
    Value widget = handler->widget;
    std::string event = handler->event;
    // Looked up at each activation, since the model may have been replaced after the signal was
    // connected.
    auto* model = backend_state().tree_models.find_as<Object>(object_key(widget));
    if (Object* row = model_row(gtk, model, position)) {
        std::optional<Value> path = tree_list_row_path(gtk, row);
        gtk.g_object_unref(row);
        if (path) {
            EchoScope echo(true);
            set_field(widget, names().selected_path, std::move(*path));
        }
    }
    dispatch_from_toolkit(runtime, widget, event);
}

} // namespace

void rebuild_list_view(const GtkApi& api, Widget* list_box, const Value& widget) {
    // The list box wraps each label in a row of its own, so the children to remove are those rows
    // and not the labels appended below.
    while (Widget* row = api.gtk_widget_get_first_child(list_box))
        api.gtk_list_box_remove(list_box, row);
    for (const Value& item : array_elements(field(widget, names().items))) {
        Widget* label = api.gtk_label_new(c_string(item_label(item)).c_str());
        api.gtk_label_set_xalign(label, 0.0F);
        api.gtk_list_box_append(list_box, label);
    }
}

Widget* build_tree_view(const GtkApi& api, NativeRuntime& runtime, const Value& widget) {
    BackendState& state = backend_state();
    Object* model = create_tree_list_model(api, widget);
    // The selection takes over the reference to the model, so nothing is dropped here, and the
    // list view does the same with the selection and the factory.
    Object* selection = api.gtk_single_selection_new(model);
    Object* factory = api.gtk_signal_list_item_factory_new();
    auto data = std::make_shared<FactoryData>(FactoryData{widget, callback_runtime(runtime)});
    connect_owned(api, factory, "setup", tree_factory_setup,
                  std::make_unique<SharedFactoryData>(data));
    connect_owned(api, factory, "bind", tree_factory_bind,
                  std::make_unique<SharedFactoryData>(data));
    Widget* list_view = api.gtk_list_view_new(selection, factory);
    if (!list_view)
        return nullptr;
    state.tree_models.insert(object_key(widget), model);
    register_until_destroyed(api, state.tree_selections, widget, selection, list_view);
    connect_widget_notify(api, selection, runtime, widget, "select", SignalKind::TreeSelection);
    connect_owned(api, list_view, "activate", listview_activate_signal,
                  std::make_unique<SignalHandler>(SignalHandler{
                      "activate", widget, callback_runtime(runtime), SignalKind::TreeSelection}));
    // Comes after the registration above; without a registered model it would return at once and
    // leave all rows collapsed.
    apply_tree_view_expansion(api, widget);
    return list_view;
}

void rebuild_tree_view_model(const GtkApi& api, const Value& widget) {
    BackendState& state = backend_state();
    ObjectKey key = object_key(widget);
    Object* model = create_tree_list_model(api, widget);
    // The new model is registered before the old one is released. When the old one is then
    // destroyed, its cleanup finds another model under the key and leaves the entry alone.
    state.tree_models.insert(key, model);
    if (auto* selection = state.tree_selections.find_as<Object>(key))
        api.gtk_single_selection_set_model(selection, model);
    // The selection holds the model now; without one it goes at once.
    api.g_object_unref(model);
    apply_tree_view_expansion(api, widget);
}

void apply_tree_view_expansion(const GtkApi& api, const Value& widget) {
    BackendState& state = backend_state();
    ObjectKey key = object_key(widget);
    auto* model = state.tree_models.find_as<Object>(key);
    if (!model)
        return;
    // Only the keys count, not their values. When the field is not a Dict the set stays empty and
    // every row is collapsed.
    absl::flat_hash_set<std::string> keys;
    Value expanded = field(widget, names().expanded_path_keys);
    if (expanded.is(Kind::Dict))
        for (const auto& entry : dict_buffer(expanded).entries)
            keys.insert(entry.first.str());
    EchoScope echo(true);
    // A listener of a selection that moves may give the tree a new model:
    // the old one is not touched again.
    for (unsigned i = 0;
         state.tree_models.find(key) == model && i < api.g_list_model_get_n_items(model); ++i) {
        // Expanding row i inserts its children right after it, so the count is read anew and one
        // pass reaches nested rows. If item 0 has two children and paths [0] and [0, 1] are
        // wanted, turn 0 opens the first and turn 2 the second.
        Object* row = model_row(api, model, i);
        if (!row)
            continue;
        if (std::optional<Value> path = tree_list_row_path(api, row))
            api.gtk_tree_list_row_set_expanded(
                row, keys.contains(path_key_values(array_elements(*path))) ? 1 : 0);
        api.g_object_unref(row);
    }
}

std::optional<Value> tree_list_row_path(const GtkApi& api, Object* row) {
    if (!row)
        return std::nullopt;
    // Null when the row has already left its model. The row itself is only borrowed, and dropping
    // it stays with the caller.
    Object* item = api.gtk_tree_list_row_get_item(row);
    if (!item)
        return std::nullopt;
    std::vector<uint64_t> indices = row_text_path(item_text(api, item));
    api.g_object_unref(item);
    std::vector<Value> path;
    path.reserve(indices.size());
    // Script numbers are doubles, which hold indices exactly up to 2^53. A text without valid
    // indices gives an empty Array, not an absent path.
    for (uint64_t index : indices)
        path.push_back(Value::number(static_cast<double>(index)));
    return new_array(std::move(path));
}

} // namespace tevo::stdlib::gui::gtk_backend
