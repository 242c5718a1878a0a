// The widget method table. A name is looked up among the methods of every
// widget, then the event aliases, then the class methods; a name the
// receiver's class does not answer is "unsupported method".

#include "runtime/stdlib/gui/widget_methods.h"

#include "runtime/stdlib/gui/events.h"
#include "runtime/stdlib/gui/names.h"
#include "runtime/stdlib/gui/objects.h"
#include "runtime/stdlib/gui/properties.h"
#include "runtime/stdlib/gui/selection.h"
#include "runtime/stdlib/gui/tree.h"
#include "runtime/stdlib/gui/widget_call.h"
#include "runtime/stdlib/gui/windows.h"
#include "runtime/value/records.h"

#include <absl/container/flat_hash_map.h>
#include <algorithm>
#include <fmt/format.h>
#include <initializer_list>

namespace tevo::stdlib::gui {

namespace {

using G = GuiClass;

// ---- Accessor kinds: one field each ----

Result<Value> read_only(const WidgetCall& call, Symbol name) {
    // Any argument is an error here, so a field served by this handler can be changed from a
    // script only through another method, if one exists. For `parent` the weak link is resolved on
    // the way, giving Null once the parent is gone.
    return getter(call.self, call.method, call.count(), name);
}

Result<Value> text_setter(const WidgetCall& call, Symbol name) {
    // A Null argument stores the empty text, so `set_id` with Null leaves "" in `id`, whereas a
    // widget built without an id holds Null there.
    return set_string(call.runtime, call.self, call.method, call.arguments, name);
}

Result<Value> text_accessor(const WidgetCall& call, Symbol name) {
    // Only an empty call reads; every other count goes to the setter, which works from a single
    // argument.
    return call.count() == 0 ? field(call.self, name) : text_setter(call, name);
}

Result<Value> flag_setter(const WidgetCall& call, Symbol name) {
    return set_bool(call.runtime, call.self, call.method, call.arguments, name);
}

Result<Value> bool_accessor(const WidgetCall& call, Symbol name) {
    // Reading goes through truthiness, so a missing or Null field answers false and the script
    // gets a Boolean whatever is stored.
    if (call.count() == 0)
        return Value::boolean(field(call.self, name).is_truthy());
    return flag_setter(call, name);
}

Result<Value> bool_getter(const WidgetCall& call, Symbol name) {
    // Strict counterpart of `bool_accessor`: used for `enabled` and `visible`, whose writes go
    // through `set_enabled` and `set_visible`.
    TRY(expect_count(call.method, call.count(), 0));
    return Value::boolean(field(call.self, name).is_truthy());
}

Result<Value> number_accessor(const WidgetCall& call, Symbol name) {
    if (call.count() == 0)
        return field(call.self, name);
    // From here on the call is a write. TRY returns the error at once, so a wrong count leaves the
    // field as it was.
    TRY(expect_count(call.method, call.count(), 1));
    const Value& given = call.arguments[0];
    // Null clears the field to Null instead of becoming 0. This differs from construction, where a
    // Number property given as Null reads as 0. The conversion runs before the write, so a value
    // that cannot be converted changes nothing.
    Value number =
        given.is_null() ? Value() : Value::number(TRY(call.runtime.value_to_number(given)));
    set_field(call.self, name, std::move(number));
    return call.self;
}

Result<Value> array_getter(const WidgetCall& call, Symbol name) {
    TRY(expect_count(call.method, call.count(), 0));
    // Hands out a new Array built from the elements, so adding to or removing from the result does
    // not alter the widget's own list. A field holding no Array gives an empty one.
    return new_array(array_elements(field(call.self, name)));
}

// `style` and `meta`: (key) reads an entry, (key, value) writes one.
Result<Value> dict_entry_accessor(const WidgetCall& call, Symbol name) {
    TRY(expect_count_worded(call.count(), 1, 2, [&] {
        return fmt::format("{}() expects one or two arguments", call.method);
    }));
    // Entries are found by the rendered text of the key, so two values that render alike name the
    // same entry.
    std::string key = TRY(call.runtime.render_value(call.arguments[0]));
    Value table = field(call.self, name);
    // A field without a Dict is treated as an empty one. For a read this table is simply dropped
    // and the answer is Null; for a write it becomes the field's new value.
    if (!table.is(Kind::Dict))
        table = new_dict();
    if (call.count() == 1) {
        const auto& entries = dict_buffer(table).entries;
        auto found = entries.find(key);
        // A missing key is Null, not an error, and so cannot be told apart from an entry that
        // holds Null.
        return found == entries.end() ? Value() : unshared_value(found->second);
    }
    // An existing entry is overwritten. A Null value is stored as an entry; it does not delete the
    // key.
    mutable_dict(table).entries.insert_or_assign(std::move(key), call.arguments[1]);
    // Writing the table back stores a Dict made just above and also hands the change to the
    // backend, which editing the entries alone would not do.
    set_field(call.self, name, std::move(table));
    return call.self;
}

// ---- Methods of every widget ----

Result<Value> change_class(const WidgetCall& call, bool add) {
    // Both directions work on a copy of the list and write it back whole. Adding is idempotent:
    // with classes "a" and "b", adding "a" again leaves two entries, while removing "a" drops
    // every entry with that text.
    const FieldNames& f = names();
    TRY(expect_count(call.method, call.count(), 1));
    std::string name = TRY(call.runtime.render_value(call.arguments[0]));
    std::vector<Value> classes = array_elements(field(call.self, f.classes));
    auto equal_text = [&](const Value& item) {
        // An element may sit in a shared cell, so it is looked through before comparing. Elements
        // that are not Strings never match and are kept as they are.
        Value plain = unshared_value(item);
        return plain.is_string() && plain.text() == name;
    };
    if (!add)
        std::erase_if(classes, equal_text);
    else if (std::none_of(classes.begin(), classes.end(), equal_text))
        classes.push_back(Value::string(name));
    // Runs even when the list came out unchanged, so the backend is told on every successful call.
    set_field(call.self, f.classes, new_array(std::move(classes)));
    return call.self;
}

Result<Value> add_class(const WidgetCall& call, Symbol) {
    return change_class(call, true);
}

Result<Value> remove_class(const WidgetCall& call, Symbol) {
    return change_class(call, false);
}

Result<Value> add_child_method(const WidgetCall& call, Symbol) {
    TRY(expect_count(call.method, call.count(), 1));
    // `adopt_child` checks the child before touching either parent, so when it refuses a value
    // that is no widget, or one that would close a loop, the tree is unchanged and the script gets
    // that error.
    TRY(adopt_child(call.self, call.arguments[0]));
    return call.self;
}

Result<Value> remove_child_method(const WidgetCall& call, Symbol) {
    TRY(expect_count(call.method, call.count(), 1));
    // A value that is not among the children is no error: nothing is removed and the widget is
    // still returned.
    remove_child(call.self, call.arguments[0]);
    return call.self;
}

Result<Value> find_by_id_method(const WidgetCall& call, Symbol) {
    TRY(expect_count(call.method, call.count(), 1));
    std::string id = TRY(call.runtime.render_value(call.arguments[0]));
    // The search begins at the receiver itself, so a widget whose own `id` matches is returned
    // before its descendants are looked at.
    return find_by_id(call.self, id);
}

Result<Value> on(const WidgetCall& call, Symbol) {
    // `on` and `once` share `add_listener` and differ only in its last argument, false here and
    // true there.
    return add_listener(call.runtime, call.self, call.method, call.arguments, false);
}

Result<Value> once(const WidgetCall& call, Symbol) {
    return add_listener(call.runtime, call.self, call.method, call.arguments, true);
}

Result<Value> off(const WidgetCall& call, Symbol) {
    return remove_listener(call.self, call.method, call.arguments);
}

// An Event given as data is dispatched itself, under its own name and
// target when it has them.
Result<Value> emit_event(NativeRuntime& runtime, const Value& widget, std::string_view name,
                         Value data) {
    const FieldNames& f = names();
    // Only one branch of the conditional runs, so `data` is moved from once. For example, emitting
    // "saved" with 5 builds an Event named "saved" that targets this widget and carries 5, while
    // emitting "saved" with an Event named "other" dispatches that Event as "other".
    Value event =
        is_object_of(data, G::Event) ? std::move(data) : make_event(name, widget, std::move(data));
    // Only gaps are filled in. The writes go to the Event object the script passed, so it sees the
    // name and target there afterwards.
    if (field(event, f.name).is_null())
        set_field(event, f.name, Value::string(name));
    // The target is held weakly, so an Event that a script keeps does not keep the widget alive.
    if (field(event, f.target).is_null())
        set_weak_field(event, f.target, widget);
    // Dispatch starts from the receiver, even when the Event already names another widget as its
    // target.
    return dispatch_event(runtime, widget, event);
}

Result<Value> emit(const WidgetCall& call, Symbol) {
    // There is no real upper limit: arguments after the second are accepted and ignored.
    TRY(expect_count_worded(call.count(), 1, SIZE_MAX,
                            [] { return std::string("emit() expects an event name"); }));
    std::string name = TRY(call.runtime.render_value(call.arguments[0]));
    // Without a second argument the data is Null, which `emit_event` wraps in a new Event like any
    // other value.
    return emit_event(call.runtime, call.self, name,
                      call.count() > 1 ? call.arguments[1] : Value());
}

// ---- Class methods ----

Result<Value> show(const WidgetCall& call, Symbol) {
    // Only the number of arguments is passed on, whereas `close` passes the arguments themselves.
    return show_window(call.runtime, call.self, call.method, call.count());
}

Result<Value> close(const WidgetCall& call, Symbol) {
    return close_window(call.runtime, call.self, call.method, call.arguments);
}

Result<Value> call_method(const WidgetCall& call, Symbol) {
    return call_window(call.runtime, call.self, call.method, call.count());
}

Result<Value> set_content_method(const WidgetCall& call, Symbol) {
    return set_content(call.self, call.method, call.arguments);
}

// A list the widget derives from its children, taking no argument.
template <Value (*derive)(const Value&)>
Result<Value> derived_list(const WidgetCall& call, Symbol) {
    // `derive` is a template argument, so each instance is a plain function that fits the table's
    // handler pointer without carrying state. The result need not be an Array: `selected_tab`
    // gives one Tab or Null.
    TRY(expect_count(call.method, call.count(), 0));
    return derive(call.self);
}

Result<Value> select_all(const WidgetCall& call, Symbol) {
    TRY(expect_count(call.method, call.count(), 0));
    return call.self;
}

Result<Value> add_option_method(const WidgetCall& call, Symbol) {
    return add_option(call.self, call.method, call.arguments);
}

Result<Value> clear_options(const WidgetCall& call, Symbol) {
    TRY(expect_count(call.method, call.count(), 0));
    // Only `options` is replaced; the Select's `value` keeps whatever it held.
    set_field(call.self, names().options, new_array({}));
    return call.self;
}

// MenuItem's `disabled`: the inverse of `enabled`.
Result<Value> disabled(const WidgetCall& call, Symbol) {
    // There is no `disabled` field. The state lives in `enabled` alone, so the two views cannot
    // disagree: `disabled(true)` stores false in `enabled`, and `enabled()` then answers false.
    const FieldNames& f = names();
    if (call.count() == 0)
        return Value::boolean(!field(call.self, f.enabled).is_truthy());
    TRY(expect_count(call.method, call.count(), 1));
    // Truthiness is asked of the runtime and may fail, so it is settled before the field is
    // written.
    bool disable = TRY(call.runtime.value_is_truthy(call.arguments[0]));
    set_field(call.self, f.enabled, Value::boolean(!disable));
    return call.self;
}

// ---- The table ----

constexpr ClassSet of(std::initializer_list<GuiClass> classes) {
    // Each class contributes one bit, so naming a class twice changes nothing. Being constexpr,
    // the sets are computed while compiling and `kRows` needs no start-up code.
    ClassSet set = 0;
    for (GuiClass klass : classes)
        set |= class_bit(klass);
    return set;
}

// One row of the table: a method name, the classes that answer it, and the handler. `field` is
// left empty for handlers that choose their fields themselves; they receive an absent Symbol and
// ignore it.
struct WidgetMethod {
    std::string_view name;
    ClassSet classes;
    WidgetHandler handler;
    std::string_view field = {};
};

constexpr ClassSet kAll = kAllWidgetClasses;

// A name may have several rows, one per group of classes. The first row whose set holds the
// receiver's class is used, so the sets of one name must stay disjoint or a later row is never
// reached for the shared class. For example, `value` on a Slider passes over the text row and
// lands on `number_accessor`. The field may differ from the method name: `for_id` reads `for`, and
// a Menu's `items` reads `children`.
constexpr WidgetMethod kRows[] = {
    // Every widget.
    {"id", kAll, read_only, "id"},
    {"set_id", kAll, text_setter, "id"},
    {"enabled", kAll, bool_getter, "enabled"},
    {"set_enabled", kAll, flag_setter, "enabled"},
    {"visible", kAll, bool_getter, "visible"},
    {"set_visible", kAll, flag_setter, "visible"},
    {"width", kAll, number_accessor, "width"},
    {"height", kAll, number_accessor, "height"},
    {"minwidth", kAll, number_accessor, "minwidth"},
    {"maxwidth", kAll, number_accessor, "maxwidth"},
    {"minheight", kAll, number_accessor, "minheight"},
    {"maxheight", kAll, number_accessor, "maxheight"},
    {"classes", kAll, array_getter, "classes"},
    {"add_class", kAll, add_class},
    {"remove_class", kAll, remove_class},
    {"style", kAll, dict_entry_accessor, "style"},
    {"meta", kAll, dict_entry_accessor, "meta"},
    {"parent", kAll, read_only, "parent"},
    {"children", kAll, array_getter, "children"},
    {"add_child", kAll, add_child_method},
    {"remove_child", kAll, remove_child_method},
    {"find_by_id", kAll, find_by_id_method},
    {"on", kAll, on},
    {"once", kAll, once},
    {"off", kAll, off},
    {"emit", kAll, emit},
    // Windows.
    {"show", of({G::Window}), show},
    {"close", of({G::Window}), close},
    {"call", of({G::Window}), call_method},
    {"set_content", of({G::Window}), set_content_method},
    {"content", of({G::Window}), read_only, "content"},
    {"menus", of({G::Window}), derived_list<menu_widgets>},
    {"title", of({G::Window, G::Tab}), text_accessor, "title"},
    {"set_title", of({G::Window, G::Tab}), text_setter, "title"},
    // Texts and values.
    {"text", of({G::Label, G::Button, G::Menu, G::MenuItem}), text_accessor, "text"},
    {"set_text", of({G::Label, G::Button, G::Menu, G::MenuItem}), text_setter, "text"},
    {"value", of({G::Text, G::RichText, G::Input, G::Tab}), text_accessor, "value"},
    {"value", of({G::Slider, G::Progress}), number_accessor, "value"},
    {"value", of({G::Select, G::Radio, G::RadioGroup, G::DatePicker}), value_accessor},
    {"value", of({G::Tabs}), tabs_selected_accessor},
    {"set_value", of({G::Text, G::RichText, G::Input, G::Tab}), text_setter, "value"},
    {"set_value", of({G::DatePicker}), value_accessor},
    {"placeholder", of({G::Input}), text_accessor, "placeholder"},
    {"set_placeholder", of({G::Input}), text_setter, "placeholder"},
    {"select_all", of({G::Input}), select_all},
    {"readonly", of({G::Text, G::RichText, G::Input, G::Slider}), bool_accessor, "readonly"},
    {"multiline", of({G::Text, G::RichText, G::Input}), bool_accessor, "multiline"},
    {"wrap", of({G::Text}), bool_accessor, "wrap"},
    {"password", of({G::Input}), bool_accessor, "password"},
    {"required", of({G::Input}), bool_accessor, "required"},
    {"src", of({G::Image}), text_accessor, "src"},
    {"alt", of({G::Image}), text_accessor, "alt"},
    {"fit", of({G::Image}), text_accessor, "fit"},
    {"min", of({G::DatePicker}), text_accessor, "min"},
    {"max", of({G::DatePicker}), text_accessor, "max"},
    {"min", of({G::Slider, G::Progress}), number_accessor, "min"},
    {"max", of({G::Slider, G::Progress}), number_accessor, "max"},
    {"step", of({G::Slider}), number_accessor, "step"},
    {"first_day_of_week", of({G::DatePicker}), number_accessor, "first_day_of_week"},
    {"orientation", of({G::Slider, G::Separator}), read_only, "orientation"},
    {"checked", of({G::Checkbox, G::Radio}), checked_accessor},
    {"indeterminate", of({G::Checkbox, G::Progress}), bool_accessor, "indeterminate"},
    {"label", of({G::Checkbox, G::Radio, G::Frame}), text_accessor, "label"},
    {"show_text", of({G::Progress}), bool_accessor, "show_text"},
    {"collapsible", of({G::Frame}), bool_accessor, "collapsible"},
    {"collapsed", of({G::Frame}), bool_accessor, "collapsed"},
    {"for_id", of({G::Label}), read_only, "for"},
    {"set_for_id", of({G::Label}), text_setter, "for"},
    {"variant", of({G::Button}), read_only, "variant"},
    {"gap", of({G::VBox, G::HBox}), read_only, "gap"},
    {"padding", of({G::VBox, G::HBox}), read_only, "padding"},
    {"align", of({G::VBox, G::HBox}), read_only, "align"},
    {"group", of({G::Radio}), read_only, "group"},
    {"name", of({G::RadioGroup}), text_accessor, "name"},
    // Options, items and selections.
    {"options", of({G::RadioGroup}), derived_list<radio_children>},
    {"options", of({G::Select}), array_getter, "options"},
    {"add_option", of({G::Select}), add_option_method},
    {"clear_options", of({G::Select}), clear_options},
    {"multiple", of({G::Select, G::ListView, G::TreeView}), bool_accessor, "multiple"},
    {"disabled", of({G::MenuItem}), disabled},
    {"items", of({G::Menu}), array_getter, "children"},
    {"items", of({G::ListView, G::TreeView}), array_getter, "items"},
    {"add_item", of({G::ListView, G::TreeView}), add_item},
    {"clear_items", of({G::ListView, G::TreeView}), clear_items},
    {"selected_item", of({G::ListView}), list_selected_item},
    {"selected_item", of({G::TreeView}), tree_selected_item},
    {"selected_index", of({G::ListView}), selected_index_accessor},
    {"activate_index", of({G::ListView}), activate_index},
    {"selected_path", of({G::TreeView}), selected_path_accessor},
    {"activate_path", of({G::TreeView}), activate_path},
    {"expand_path", of({G::TreeView}), expand_path},
    {"collapse_path", of({G::TreeView}), collapse_path},
    {"is_expanded", of({G::TreeView}), is_expanded},
    {"tabs", of({G::Tabs}), derived_list<tab_children>},
    {"selected_tab", of({G::Tabs}), derived_list<selected_tab>},
    {"selected", of({G::Tabs}), tabs_selected_accessor},
    {"selected", of({G::Tab}), tab_selected_accessor},
    {"placement", of({G::Tabs}), read_only, "placement"},
    {"icon", of({G::Tab}), text_accessor, "icon"},
    {"set_icon", of({G::Tab}), text_setter, "icon"},
    {"closable", of({G::Tab}), bool_accessor, "closable"},
};

// A row as the lookup needs it: the name has become the map key and the field is already interned,
// so a call does not intern it again.
struct Entry {
    ClassSet classes;
    WidgetHandler handler;
    Symbol field;
};

// The rows of each name, with their fields interned.
const absl::flat_hash_map<std::string_view, std::vector<Entry>>& method_table() {
    // Built on the first call and kept for the run; C++ guarantees that a local static is
    // initialised once even with several threads. The keys are views of string literals in
    // `kRows`, so they do not dangle.
    static const auto table = [] {
        absl::flat_hash_map<std::string_view, std::vector<Entry>> made;
        for (const WidgetMethod& row : kRows) {
            Symbol name = row.field.empty() ? Symbol() : Symbol::intern(row.field);
            // Appending keeps the rows of a name in table order, which the first-match search in
            // `call_widget_method` depends on.
            made[row.name].push_back(Entry{row.classes, row.handler, name});
        }
        return made;
    }();
    return table;
}

// The names every widget class lists, whether or not it implements
// them; the others of the table (`gap`, `padding`, `align`, `for_id`,
// `set_for_id`) are listed by the classes that implement them.
// clang-format off
constexpr std::string_view kListed[] = {
    "id", "on", "off", "src", "alt", "fit", "min", "max", "meta", "once", "emit", "show", "call",
    "text", "wrap", "name", "step", "tabs", "icon", "width", "style", "close", "menus", "title",
    "value", "label", "group", "items", "set_id", "parent", "height", "enabled", "visible",
    "classes", "content", "checked", "options", "variant", "children", "minwidth", "maxwidth",
    "set_text", "readonly", "password", "required", "multiple", "selected", "set_icon",
    "closable", "add_item", "disabled", "add_child", "minheight", "maxheight", "add_class",
    "set_title", "set_value", "collapsed", "multiline", "show_text", "placement", "find_by_id",
    "select_all", "add_option", "set_enabled", "set_visible", "set_content", "placeholder",
    "collapsible", "orientation", "clear_items", "expand_path", "is_expanded", "remove_child",
    "remove_class", "selected_tab", "indeterminate", "clear_options", "selected_item",
    "selected_path", "activate_path", "collapse_path", "selected_index", "activate_index",
    "set_placeholder", "first_day_of_week",
};
// clang-format on

} // namespace

Result<Value> call_widget_method(NativeRuntime& runtime, const Value& widget, GuiClass klass,
                                 std::string_view method, const Positional& arguments) {
    // Apart from the class and the method name's view, this holds references to the caller's
    // values, so a handler must not keep it beyond the call.
    WidgetCall call{runtime, widget, klass, method, arguments};
    const auto& table = method_table();
    // A name found in the table never falls through to the event aliases, even when no row fits
    // the class. `gap` on a Button finds its row, misses the class bit, leaves the loop and ends
    // at the error below.
    if (auto rows = table.find(method); rows != table.end()) {
        for (const Entry& entry : rows->second)
            if (entry.classes & class_bit(klass))
                return entry.handler(call, entry.field);
    } else if (is_event_alias(method)) {
        // An alias works both ways: called without arguments it emits the event with Null data,
        // called with one it registers a listener.
        if (arguments.empty())
            return emit_event(runtime, widget, method, Value());
        // Only the first argument is passed on and the rest are dropped. The final false is the
        // same as for `on`.
        return add_listener(runtime, widget, method, Positional{arguments[0]}, false);
    }
    // Reached both by a name nobody knows and by a known name that this class does not answer; the
    // error is given the class name in either case.
    return unsupported_method(Unlisted::Thrown, method, class_name(klass));
}

namespace {

// The rows of names that not every widget class lists, found once.
const std::vector<const WidgetMethod*>& rows_not_listed_by_all() {
    static const std::vector<const WidgetMethod*> rows = [] {
        std::vector<std::string_view> listed(std::begin(kListed), std::end(kListed));
        std::span<const std::string_view> aliases = event_aliases();
        // Aliases count as listed, because `widget_method_names` gives them to every class too.
        listed.insert(listed.end(), aliases.begin(), aliases.end());
        // The binary search below needs sorted input; unsorted, it could miss a listed name and
        // the name would then be offered twice.
        std::sort(listed.begin(), listed.end());
        std::vector<const WidgetMethod*> made;
        for (const WidgetMethod& row : kRows)
            if (!std::binary_search(listed.begin(), listed.end(), row.name))
                made.push_back(&row);
        // The pointers lead into the constant `kRows`, which lives as long as the program, so
        // keeping them in a static vector is sound.
        return made;
    }();
    return rows;
}

} // namespace

std::vector<std::string_view> widget_method_names(GuiClass klass) {
    // The shared names come first, then the aliases, then the class's own. A name being listed
    // does not promise that the class implements it: calling it can still end in the unsupported
    // method error.
    std::vector<std::string_view> made(std::begin(kListed), std::end(kListed));
    std::span<const std::string_view> aliases = event_aliases();
    made.insert(made.end(), aliases.begin(), aliases.end());
    // Kept as an index and not as an iterator, because `push_back` may move the vector's storage
    // and leave iterators dangling.
    auto own = static_cast<std::ptrdiff_t>(made.size());
    // A VBox gains `gap`, `padding` and `align` here, a Label `for_id` and `set_for_id`. The
    // duplicate check starts at `own`, since these rows are known to be absent from the part
    // before it; it matters once a name has two rows that both hold the class.
    for (const WidgetMethod* row : rows_not_listed_by_all())
        if ((row->classes & class_bit(klass)) &&
            std::find(made.begin() + own, made.end(), row->name) == made.end())
            made.push_back(row->name);
    return made;
}

} // namespace tevo::stdlib::gui
