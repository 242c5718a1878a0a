// Constructor calls of the GUI classes: the property table of a widget from
// its named arguments, its children from the positional values and the
// named `children`, a Window's content; Events and bare ListenerTokens.

#include "runtime/stdlib/gui/events.h"
#include "runtime/stdlib/gui/items.h"
#include "runtime/stdlib/gui/names.h"
#include "runtime/stdlib/gui/objects.h"
#include "runtime/stdlib/gui/properties.h"
#include "runtime/stdlib/gui/property_table.h"
#include "runtime/stdlib/gui/selection.h"
#include "runtime/stdlib/gui/tree.h"
#include "runtime/value/records.h"

namespace tevo::stdlib::gui {

namespace {

using K = PropertyKind;

// Kept apart from the common rows because `disabled` can override it. The 1 makes the default
// true.
constexpr Property kEnabled = {"enabled", K::Boolean, Property::Default::Boolean, 1};

// The first pair of that name wins; later ones are never seen.
const Value* named_argument(const Named& named, std::string_view key) {
    for (const NamedArgument& argument : named)
        if (argument.name == key)
            return &argument.value;
    return nullptr;
}

// A Boolean default is held as a number: 1 gives true, 0 gives false.
Value default_of(const Property& row) {
    switch (row.default_kind) {
    case Property::Default::Boolean: return Value::boolean(row.number != 0);
    case Property::Default::Number: return Value::number(row.number);
    case Property::Default::Text: return Value::string(row.text);
    case Property::Default::Null: break;
    }
    return Value();
}

// The value behind references when it is of `kind`, else an empty one.
Result<Value> collection_or_empty(NativeRuntime& runtime, const Value& given, Kind kind) {
    // A value of the wrong kind is no error here: a number given for an Array row yields an empty
    // array. Only a failing dereference is reported.
    Value plain = TRY(runtime.deref_value(given));
    if (plain.is(kind))
        return plain;
    return kind == Kind::Array ? new_array({}) : new_dict();
}

// An absent argument and an explicit null are told apart for some kinds. For a Boolean row whose
// default is 1, leaving the argument out gives true while passing null gives false; a Number row
// falls back to its own default when absent but to 0 on null. Text rows use the default in both
// cases. A failing conversion ends the read with its error.
Result<Value> read_property(NativeRuntime& runtime, const Named& named, const Property& row) {
    const Value* given = named_argument(named, row.key);
    bool absent = !given;
    bool null = given && given->is_null();
    switch (row.kind) {
    case K::Boolean:
        if (absent)
            return default_of(row);
        return Value::boolean(!null && TRY(runtime.value_is_truthy(*given)));
    case K::Number:
        if (absent)
            return default_of(row);
        return Value::number(null ? 0 : TRY(runtime.value_to_number(*given)));
    case K::OptionalNumber:
        if (absent || null)
            return Value();
        return Value::number(TRY(runtime.value_to_number(*given)));
    case K::Text:
        if (absent || null)
            return default_of(row);
        return Value::string(TRY(runtime.render_value(*given)));
    case K::OptionalText:
        if (absent || null)
            return Value();
        return Value::string(TRY(runtime.render_value(*given)));
    case K::Array:
    case K::Dict:
        if (absent || null)
            return row.kind == K::Array ? new_array({}) : new_dict();
        return collection_or_empty(runtime, *given,
                                   row.kind == K::Array ? Kind::Array : Kind::Dict);
    // An explicit null is kept, and the value is passed on without being dereferenced or
    // converted.
    case K::Any: return absent ? default_of(row) : *given;
    case K::TabsSelection: {
        // A null under the row's own key still counts as given, so `value` is consulted only when
        // that key is absent.
        const Value* selection = given ? given : named_argument(named, "value");
        return selection ? *selection : Value();
    }
    case K::Fixed:
    // Expanded paths depend on another field of the table, so apply_widget_specific_fields works
    // them out itself and does not ask here.
    case K::ExpandedPaths: break;
    }
    return default_of(row);
}

// Replaces in place, so a class row that shares its name with a field already set overrides the
// value instead of adding a second entry, which find would never reach.
void put(NativeFieldTable& table, Symbol name, Value value) {
    for (auto& [existing, slot] : table) {
        if (existing == name) {
            slot = std::move(value);
            return;
        }
    }
    table.emplace_back(name, std::move(value));
}

const Value* find(const NativeFieldTable& table, Symbol name) {
    for (const auto& [existing, value] : table)
        if (existing == name)
            return &value;
    return nullptr;
}

// The per-class rows, read in order after the common ones.
Result<void> apply_widget_specific_fields(NativeRuntime& runtime, GuiClass klass,
                                          NativeFieldTable& table, const Named& named) {
    for (const Property& row : class_properties(klass)) {
        if (row.kind == K::ExpandedPaths) {
            // Reads what is already in the table, so the row that sets `items` must come before
            // this one. With no such field the paths are computed from an empty list.
            const Value* items = find(table, names().items);
            put(table, row.symbol(),
                initial_expanded_tree_paths(items ? array_elements(*items) : std::vector<Value>()));
            continue;
        }
        put(table, row.symbol(), TRY(read_property(runtime, named, row)));
    }
    return {};
}

Result<NativeFieldTable> widget_properties(NativeRuntime& runtime, GuiClass klass,
                                           const Named& named) {
    const FieldNames& f = names();
    NativeFieldTable table;
    table.reserve(32);
    // `disabled`, when given, decides `enabled` alone.
    const Value* disabled = named_argument(named, "disabled");
    // With `disabled` truthy the widget is off even if `enabled` is passed as true; `enabled` is
    // then not read at all, so it cannot fail either.
    bool enabled = disabled ? !TRY(runtime.value_is_truthy(*disabled))
                            : TRY(read_property(runtime, named, kEnabled)).as_boolean();
    table.emplace_back(f.enabled, Value::boolean(enabled));
    // Appends without looking for duplicates, so the common rows must not repeat `enabled` or the
    // names added below.
    for (const Property& row : common_properties())
        table.emplace_back(row.symbol(), TRY(read_property(runtime, named, row)));
    table.emplace_back(f.parent, Value());
    // Starts empty even when children were passed: they can be adopted only once the widget object
    // exists, which construct_widget sees to.
    table.emplace_back(f.children, new_array({}));
    table.emplace_back(f.listeners, new_dict());
    // add_listener adds one before using the number, so the first listener gets id 1.
    table.emplace_back(f.listener_seq, Value::number(0));
    table.emplace_back(f.widget_type, Value::string(class_name(klass)));
    // Runs last so that a class row can replace any field set above.
    TRY(apply_widget_specific_fields(runtime, klass, table, named));
    return table;
}

// The positional values, then the elements of the named `children`.
Result<std::vector<Value>> collected_children(NativeRuntime& runtime, CallArguments& arguments) {
    // Empties the caller's positional list but leaves the named arguments alone, which
    // given_content still has to read afterwards.
    std::vector<Value> children = std::move(arguments.positional);
    if (const Value* named = named_argument(arguments.named, "children")) {
        Value list = TRY(runtime.deref_value(*named));
        for (const Value& child : array_elements(list))
            children.push_back(child);
    }
    return children;
}

// A Window's `content` argument, checked before any child is adopted so
// that a failing construction takes no child from its container.
Result<Value> given_content(const Named& named) {
    const Value* given = named_argument(named, "content");
    // Null means the same as leaving the argument out: construct_widget then looks for a content
    // among the children.
    if (!given || given->is_null())
        return Value();
    if (!is_widget(*given) || is_menu_kind(*given))
        return gui_error(kPropTypeError, "content property expects a non-menu Widget or null");
    return *given;
}

Result<Value> construct_widget(NativeRuntime& runtime, GuiClass klass, CallArguments arguments) {
    // The property conversions can fail, so they too run before the object is made and before any
    // child changes hands.
    NativeFieldTable table = TRY(widget_properties(runtime, klass, arguments.named));
    std::vector<Value> children = TRY(collected_children(runtime, arguments));
    Value content = klass == GuiClass::Window ? TRY(given_content(arguments.named)) : Value();
    Value widget = native_object(klass, std::move(table));
    for (const Value& child : children)
        if (is_widget(child))
            TRY(adopt_child(widget, child));

    // These steps work on the widget's children, so they follow the adoption loop.
    switch (klass) {
    case GuiClass::Tabs: sync_tabs_children(widget); break;
    case GuiClass::RadioGroup: sync_radio_group_children(widget); break;
    case GuiClass::Window:
        // An explicit content wins over the children. If first_non_menu_child gives null as well,
        // the field keeps the value from the property table and nothing more is adopted.
        if (content.is_null())
            content = first_non_menu_child(widget);
        if (!content.is_null()) {
            set_field(widget, names().content, content);
            TRY(adopt_child(widget, content));
        }
        break;
    default: break;
    }
    return widget;
}

// Named arguments win over positional ones: with `data` given by name, a second positional value
// is ignored. Position 0 is the name and position 1 the data, while the target can be given only
// by name. A missing name becomes empty text.
Result<Value> construct_event(NativeRuntime& runtime, const CallArguments& arguments) {
    const Positional& positional = arguments.positional;
    const Value* name = named_argument(arguments.named, "name");
    if (!name && !positional.empty())
        name = &positional[0];
    std::string text = name ? TRY(runtime.render_value(*name)) : std::string();
    const Value* target = named_argument(arguments.named, "target");
    const Value* data = named_argument(arguments.named, "data");
    if (!data && positional.size() > 1)
        data = &positional[1];
    return make_event(text, target ? *target : Value(), data ? *data : Value());
}

} // namespace

Result<Value> construct_object(NativeRuntime& runtime, GuiClass klass, CallArguments arguments) {
    switch (klass) {
    case GuiClass::Event: return construct_event(runtime, arguments);
    // Such a token gets no fields, whatever the arguments; the tokens that carry a widget, event
    // and id come from add_listener.
    case GuiClass::ListenerToken: return native_object(GuiClass::ListenerToken, {});
    default: return construct_widget(runtime, klass, std::move(arguments));
    }
}

// An empty optional means the key is absent, while a stored null comes back as a value. The
// callers rely on the difference: dialog_bool_prop tests a null for truthiness, dialog_string_prop
// replaces it with the fallback. Options that are neither a Dict nor a PairList count as having no
// keys.
std::optional<Value> dialog_prop(const Value& options, std::string_view key) {
    Value plain = unshared_value(options);
    if (plain.is(Kind::Dict)) {
        const auto& entries = dict_buffer(plain).entries;
        auto found = entries.find(std::string(key));
        if (found != entries.end())
            return found->second;
    } else if (plain.is(Kind::PairList)) {
        // Names may repeat in a pair list; the first match wins.
        for (const auto& [name, value] : pair_list_items(plain))
            if (name == key)
                return value;
    }
    return std::nullopt;
}

Result<bool> dialog_bool_prop(NativeRuntime& runtime, const Value& options, std::string_view key,
                              bool fallback) {
    std::optional<Value> value = dialog_prop(options, key);
    if (!value)
        return fallback;
    return runtime.value_is_truthy(*value);
}

Result<std::string> dialog_string_prop(NativeRuntime& runtime, const Value& options,
                                       std::string_view key, std::string_view fallback) {
    std::optional<Value> value = dialog_prop(options, key);
    if (!value || value->is_null())
        return std::string(fallback);
    return runtime.render_value(*value);
}

// Rendering comes before the write, so a failure leaves the field as it was. The widget itself is
// returned, which lets calls be chained.
Result<Value> set_string(NativeRuntime& runtime, const Value& widget, std::string_view method,
                         const Positional& arguments, Symbol name) {
    TRY(expect_count(method, arguments.size(), 1));
    // Null clears the field to empty text instead of being rendered.
    std::string text =
        arguments[0].is_null() ? std::string() : TRY(runtime.render_value(arguments[0]));
    set_field(widget, name, Value::string(std::move(text)));
    return widget;
}

Result<Value> set_bool(NativeRuntime& runtime, const Value& widget, std::string_view method,
                       const Positional& arguments, Symbol name) {
    TRY(expect_count(method, arguments.size(), 1));
    bool flag = TRY(runtime.value_is_truthy(arguments[0]));
    set_field(widget, name, Value::boolean(flag));
    return widget;
}

Result<Value> add_option(const Value& widget, std::string_view method,
                         const Positional& arguments) {
    TRY(expect_count(method, arguments.size(), 1));
    // Works on a copied list and stores a new array, so each call costs time in proportion to the
    // options already there. The option is added as given, with no test for duplicates.
    std::vector<Value> options = array_elements(field(widget, names().options));
    options.push_back(arguments[0]);
    set_field(widget, names().options, new_array(std::move(options)));
    return widget;
}

} // namespace tevo::stdlib::gui
