/*
 * Registers listeners on widgets, builds events and delivers them along the target's ancestors.
 * add_listener files a record in the widget's registry under the event name and hands back a
 * token, whose event name and id let remove_listener find that record again. dispatch_event walks
 * the path and has dispatch_at run each node's records, while handlers steer the walk through
 * flags on the shared event, set by call_event_method. Each pass runs from its own list of
 * records, so handlers may change the registry meanwhile.
 */
#include "runtime/stdlib/gui/events.h"

#include "runtime/stdlib/gui/classes.h"
#include "runtime/stdlib/gui/names.h"
#include "runtime/stdlib/gui/objects.h"
#include "runtime/stdlib/gui/tree.h"
#include "runtime/value/function.h"
#include "runtime/value/records.h"

#include <algorithm>
#include <chrono>
#include <fmt/format.h>

namespace tevo::stdlib::gui {

namespace {

// Each entry is a method name and an event name at once: add_listener files the handler under the
// method's own name.
constexpr std::string_view kAliases[] = {
    "blur",   "open",   "click",  "enter",  "focus",    "input",    "change",        "closed",
    "expand", "resize", "select", "submit", "activate", "collapse", "close_request",
};

// Apart from `window`, `prevent_default` and `stop_propagation`, call_event_method reads each of
// these as a field of the same name, so an entry added here needs a matching field in make_event.
constexpr std::string_view kEventMethods[] = {
    "name",
    "data",
    "phase",
    "target",
    "window",
    "timestamp",
    "cancelled",
    "current_target",
    "prevent_default",
    "stop_propagation",
    "default_prevented",
    "propagation_stopped",
};

template <size_t N>
bool listed(const std::string_view (&names_list)[N], std::string_view name) {
    return std::find(std::begin(names_list), std::end(names_list), name) != std::end(names_list);
}

// Seconds since 1970 with their fraction; 0 before that.
double now_seconds() {
    auto since_epoch = std::chrono::system_clock::now().time_since_epoch();
    auto nanoseconds = std::chrono::duration_cast<std::chrono::nanoseconds>(since_epoch).count();
    if (nanoseconds < 0)
        return 0;
    // Whole seconds and the remainder are converted separately: 1'500'000'000 nanoseconds become 1
    // + 0.5 = 1.5.
    return static_cast<double>(nanoseconds / 1'000'000'000) +
           static_cast<double>(nanoseconds % 1'000'000'000) / 1e9;
}

// The entry of a listener record (a Dict, possibly behind a shared cell),
// or Null.
Value record_entry(const Value& record, Symbol key) {
    Value plain = unshared_value(record);
    if (!plain.is(Kind::Dict))
        return Value();
    const auto& entries = dict_buffer(plain).entries;
    auto found = entries.find(key.str());
    return found == entries.end() ? Value() : found->second;
}

Value listener_record(double id, const Value& handler, bool once) {
    const FieldNames& f = names();
    auto* entries = new DictBuffer();
    entries->entries.emplace(f.id.str(), Value::number(id));
    entries->entries.emplace(f.handler.str(), handler);
    entries->entries.emplace(f.once.str(), Value::boolean(once));
    // No caller can ask for capture here, so a record made by this function is passed over in the
    // capture phase.
    entries->entries.emplace(f.capture.str(), Value::boolean(false));
    return make_dict(Kind::Dict, entries);
}

// The widget's registry, a new empty one when its field holds no Dict.
Value registry_of(const Value& widget) {
    // A fresh Dict is not yet attached to the widget; the caller has to store it with set_field
    // for its changes to count.
    Value listeners = field(widget, names().listeners);
    return listeners.is(Kind::Dict) ? listeners : new_dict();
}

// The records under `name`, when that entry is an Array.
std::optional<std::vector<Value>> records_under(const Value& registry, std::string_view name) {
    const auto& entries = dict_buffer(registry).entries;
    auto found = entries.find(std::string(name));
    if (found == entries.end() || !is_array(found->second))
        return std::nullopt;
    return array_elements(found->second);
}

// Ids are compared as doubles, which is exact for whole numbers up to 2^53. A record whose id is
// missing or not a number matches nothing.
bool has_number_id(const Value& record, double id) {
    Value own = unshared_value(record_entry(record, names().id));
    return own.is_number() && own.as_number() == id;
}

// Follows forwarding bodies so that a wrapper is judged by the parameters of the function behind
// it. The limit of 64 hops ends the walk even if the chain loops; the function reached by then
// decides.
bool takes_parameters(const FunctionValue& function) {
    const FunctionValue* current = &function;
    for (int hops = 0; hops < 64 && current->body->kind == FunctionBody::Kind::Forwarded; ++hops)
        current = current->body->forwarded.get();
    return !current->params.empty();
}

bool field_is_truthy(const Value& object, Symbol name) {
    return field(object, name).is_truthy();
}

// Takes the listener numbered `id` out of a node's registry as it is now,
// so that what handlers registered or removed meanwhile stays. Answers
// whether it was still there.
bool take_listener(const Value& node, std::string_view name, double id) {
    Value registry = field(node, names().listeners);
    if (!registry.is(Kind::Dict))
        return false;
    std::optional<std::vector<Value>> records = records_under(registry, name);
    if (!records)
        return false;
    // When two nested dispatches hold the same record, the first to get here erases it. The second
    // erases nothing and answers false, which tells dispatch_at not to run the handler.
    if (std::erase_if(*records, [&](const Value& record) { return has_number_id(record, id); }) ==
        0)
        return false;
    mutable_dict(registry).entries.insert_or_assign(std::string(name),
                                                    new_array(std::move(*records)));
    set_field(node, names().listeners, std::move(registry));
    return true;
}

Result<void> run_record(NativeRuntime& runtime, const Value& record, const Value& event) {
    Value handler = record_entry(record, names().handler);
    if (!handler.is(Kind::Function))
        return gui_error(kEventHandlerError, "listener is not a Function handler");
    CallArguments arguments;
    // A handler that declares no parameters is called without arguments; the event goes only to
    // one that can take it.
    if (takes_parameters(*handler.as<FunctionValue>()))
        arguments.positional.push_back(event);
    // The handler's return value is dropped. Only an error travels on, and it ends the whole
    // dispatch.
    TRY(runtime.call_value(std::move(handler), std::move(arguments)));
    return {};
}

// Runs one node's listeners for `name` in one phase. Only records marked
// for capture run in the capture phase; the run stops after the listener
// that stops propagation.
Result<void> dispatch_at(NativeRuntime& runtime, const Value& node, const Value& event,
                         std::string_view name, std::string_view phase) {
    const FieldNames& f = names();
    Value registry = field(node, f.listeners);
    if (!registry.is(Kind::Dict))
        return {};
    // This list is separate from the registry, so a listener that a handler adds to this node does
    // not run in the current pass.
    std::optional<std::vector<Value>> run_list = records_under(registry, name);
    if (!run_list)
        return {};
    // Lets go of the registry before any handler runs; from here on the loop needs only
    // `run_list`.
    registry = Value();
    // Reached only when the node has a list for this event, so on other nodes the event keeps the
    // target and phase of an earlier step.
    set_weak_field(event, f.current_target, node);
    set_field(event, f.phase, Value::string(phase));
    bool capture_phase = phase == "capture";
    for (const Value& record : *run_list) {
        if (capture_phase && !record_entry(record, f.capture).is_truthy())
            continue;
        // A once-listener leaves the registry before its handler runs, so
        // neither the handler's own emit nor any other nested dispatch runs
        // it again; one a nested dispatch already took is skipped here.
        if (record_entry(record, f.once).is_truthy()) {
            Value id = unshared_value(record_entry(record, f.id));
            if (id.is_number() && !take_listener(node, name, id.as_number()))
                continue;
        }
        TRY(run_record(runtime, record, event));
        // Tested after each handler, so stopping also skips the remaining listeners of this same
        // node.
        if (field_is_truthy(event, f.propagation_stopped))
            break;
    }
    return {};
}

} // namespace

Result<Value> add_listener(NativeRuntime& runtime, const Value& widget, std::string_view method,
                           const Positional& arguments, bool once) {
    const FieldNames& f = names();
    // `on` and `once` take a name and a handler, an alias only the handler: `click` with one
    // argument files it under "click".
    bool named_form = method == "on" || method == "once";
    TRY(expect_count(method, arguments.size(), named_form ? 2 : 1));
    std::string name = named_form ? TRY(runtime.render_value(arguments[0])) : std::string(method);
    const Value& handler = arguments[named_form ? 1 : 0];
    if (!handler.is(Kind::Function))
        return gui_error(kEventHandlerError, fmt::format("{} expects a Function handler", method));
    // The counter only moves forward and remove_listener does not lower it, so an old token cannot
    // match a later listener: after ids 1 and 2, removing 2 still makes the next one 3.
    double id = TRY(field(widget, f.listener_seq).to_number()) + 1;
    set_field(widget, f.listener_seq, Value::number(id));

    Value record = listener_record(id, handler, once);
    Value registry = registry_of(widget);
    // Without an Array under this name the list starts empty. Appending at the end keeps the order
    // of registration, which is the order dispatch_at runs.
    std::vector<Value> records = records_under(registry, name).value_or(std::vector<Value>());
    records.push_back(std::move(record));
    mutable_dict(registry).entries.insert_or_assign(name, new_array(std::move(records)));
    set_field(widget, f.listeners, std::move(registry));

    NativeFieldTable token_fields;
    // Only makes the slot; set_weak_field fills it below, so holding a token does not keep the
    // widget alive.
    token_fields.emplace_back(f.widget, Value());
    token_fields.emplace_back(f.event, Value::string(name));
    token_fields.emplace_back(f.id, Value::number(id));
    Value token = native_object(GuiClass::ListenerToken, std::move(token_fields));
    set_weak_field(token, f.widget, widget);
    return token;
}

Result<Value> remove_listener(const Value& widget, std::string_view method,
                              const Positional& arguments) {
    const FieldNames& f = names();
    TRY(expect_count(method, arguments.size(), 1));
    const Value& token = arguments[0];
    // Ids are numbered per widget, so id 1 can exist on several of them. Without the same-widget
    // test a token could remove another widget's listener.
    if (!is_object_of(token, GuiClass::ListenerToken) ||
        !same_object(field(token, f.widget), widget))
        return Value::boolean(false);
    Value event_name = field(token, f.event);
    std::string name(event_name.is_string() ? event_name.text() : std::string_view());
    double id = TRY(field(token, f.id).to_number());

    Value registry = registry_of(widget);
    // Both counts stay 0 when nothing is filed under the name. A token used a second time finds no
    // record, leaves the counts equal and so gives false.
    size_t before = 0;
    size_t after = 0;
    if (std::optional<std::vector<Value>> records = records_under(registry, name)) {
        before = records->size();
        std::erase_if(*records, [&](const Value& record) { return has_number_id(record, id); });
        after = records->size();
        mutable_dict(registry).entries.insert_or_assign(name, new_array(std::move(*records)));
    }
    set_field(widget, f.listeners, std::move(registry));
    return Value::boolean(before != after);
}

Value make_event(std::string_view name, const Value& target, Value data) {
    const FieldNames& f = names();
    NativeFieldTable fields;
    fields.reserve(9);
    fields.emplace_back(f.name, Value::string(name));
    // A placeholder, since the weak link can be set only once the event object exists.
    fields.emplace_back(f.target, Value());
    fields.emplace_back(f.current_target, Value());
    fields.emplace_back(f.timestamp, Value::number(now_seconds()));
    fields.emplace_back(f.data, std::move(data));
    fields.emplace_back(f.cancelled, Value::boolean(false));
    fields.emplace_back(f.propagation_stopped, Value::boolean(false));
    fields.emplace_back(f.default_prevented, Value::boolean(false));
    // Stays empty until dispatch_at first enters a node that has a list for the event.
    fields.emplace_back(f.phase, Value::string(""));
    Value event = native_object(GuiClass::Event, std::move(fields));
    set_weak_field(event, f.target, target);
    return event;
}

// The path starts with the target and ends at the root. For a button in a box in a window, the
// nodes are visited as window, box, button, box, window. ancestry must return at least the target,
// because path[0] is read without a check.
Result<Value> dispatch_event(NativeRuntime& runtime, const Value& target, const Value& event) {
    const FieldNames& f = names();
    Value own_name = field(event, f.name);
    std::string name =
        own_name.is_string() ? std::string(own_name.text()) : TRY(runtime.render_value(own_name));
    std::vector<Value> path = ancestry(target);
    // The comparison uses the value before the decrement: with three nodes the body sees 2, then
    // 1, and with one node it does not run.
    for (size_t i = path.size(); i-- > 1;) {
        TRY(dispatch_at(runtime, path[i], event, name, "capture"));
        // Stopping during capture ends the dispatch before the target's own listeners get their
        // turn.
        if (field_is_truthy(event, f.propagation_stopped))
            return event;
    }
    TRY(dispatch_at(runtime, path[0], event, name, "target"));
    for (size_t i = 1; i < path.size(); ++i) {
        // Tested before each step, so a stop made at the target already prevents the first bubble
        // step.
        if (field_is_truthy(event, f.propagation_stopped))
            return event;
        TRY(dispatch_at(runtime, path[i], event, name, "bubble"));
    }
    return event;
}

Result<Value> dispatch_named_event(NativeRuntime& runtime, const Value& target,
                                   std::string_view name, Value data) {
    return dispatch_event(runtime, target, make_event(name, target, std::move(data)));
}

std::span<const std::string_view> event_aliases() {
    return kAliases;
}

bool is_event_alias(std::string_view method) {
    return listed(kAliases, method);
}

std::span<const std::string_view> event_methods() {
    return kEventMethods;
}

Result<Value> call_event_method(NativeRuntime&, const Value& event, std::string_view method,
                                const Positional& arguments) {
    const FieldNames& f = names();
    TRY(expect_count(method, arguments.size(), 0));
    if (method == "window")
        return owner_window(field(event, f.target));
    if (method == "prevent_default" || method == "stop_propagation") {
        bool prevent = method == "prevent_default";
        set_field(event, prevent ? f.default_prevented : f.propagation_stopped,
                  Value::boolean(true));
        // Both methods set `cancelled`, but the dispatch loops look only at `propagation_stopped`,
        // so preventing the default does not halt delivery.
        set_field(event, f.cancelled, Value::boolean(true));
        return event;
    }
    // The list is consulted first, so an unknown name is neither interned nor read as a field.
    if (listed(kEventMethods, method))
        return field(event, Symbol::intern(method));
    return unsupported_method(Unlisted::Thrown, method, "Event");
}

} // namespace tevo::stdlib::gui
