/*
 * Turns the object table of a marshal envelope into live values in two passes, so that entries can
 * refer to each other in any order and in cycles. The first pass makes one placeholder per entry
 * and notes its kind; the second decodes each payload into the placeholder already standing there,
 * resolving a reference [0, id] to placeholder number id. The order is fixed: filling reads the
 * kinds the first pass noted, and the reachability walk reads the references that filling noted. A
 * failed check returns at once and leaves a partly filled graph, which the caller has to clear.
 */
#include "runtime/stdlib/marshal/object_table.h"

#include "runtime/object/object.h"
#include "runtime/stdlib/sdk/collections.h"
#include "runtime/stdlib/sdk/path_values.h"
#include "runtime/stdlib/sdk/services.h"
#include "runtime/value/records.h"

#include <absl/container/flat_hash_map.h>
#include <absl/container/flat_hash_set.h>
#include <fmt/format.h>

namespace tevo::stdlib::marshal {

namespace {

// Slot names of Time and Path objects. The two Time names are also the keys of the dictionary in a
// Time's base, so slots and base agree on them.
const Symbol kEpoch = Symbol::intern("epoch");
const Symbol kTimezone = Symbol::intern("timezone");
const Symbol kPath = Symbol::intern("path");

TevoCoreError failure(std::string text) {
    return TevoCoreError::runtime(std::move(text));
}

// The context is turned into text only when the check fails, so valid input pays for no
// formatting.
Result<ArrayView> require_array(const ItemView& item, const Context& context) {
    if (!item.is(CborValue::Type::Array))
        return failure(fmt::format("{} must be an array", context.text()));
    return item.as_array();
}

Result<std::string_view> require_text(const ItemView& item, const Context& context) {
    if (!item.is(CborValue::Type::Text))
        return failure(fmt::format("{} must be a text string", context.text()));
    return item.as_text();
}

// A weak record is checked whole before anything asks whether one may
// stand where it is: a nested or broken record is reported as such.
Result<void> validate_weak_storage_record(const ItemView& record, const Placeholders& placeholders,
                                          const Context& context) {
    // The caller must already know that the record is a two-item array with the weak marker; item
    // 1 is read here without a check. [1, [1, 5]] is refused as nested, while [1, [0, 7]] goes on
    // to have id 7 checked against the table.
    ItemView inner = record.as_array()[1];
    if (is_weak_record(inner))
        return failure(fmt::format("{} nested weak storage records are invalid", context.text()));
    // Decoded only for its errors: the value is dropped, and decode_item decodes it again once it
    // knows that a weak record may stand there.
    TRY(decode_value(inner, placeholders, false, context.weak_value()));
    return {};
}

// A cell's content replaced: every holder of the placeholder sees the
// rebuilt value.
Result<void> replace_shared(const Value& placeholder, Value value) {
    if (!placeholder.is(Kind::Cell))
        return failure("placeholder is not shared");
    // The old content is moved out first and dies when the function returns, so by the time it is
    // released the cell already holds the new value.
    Value previous = std::move(cell_content(placeholder));
    cell_content(placeholder) = std::move(value);
    return {};
}

// What every Object placeholder of one load has until its payload names
// its class. Nothing outside the load ever sees it.
Ref<UserClassValue> pending_class() {
    auto klass = Ref<UserClassValue>::make();
    klass->name = Symbol::intern("<pending marshal object>");
    return klass;
}

// A cell holding an empty value of the entry's own kind, so that an entry filled earlier can
// already hold it. The default case serves bound methods, whose cells stay null until the end of
// the fill pass.
Value empty_shared(ObjectKind kind) {
    switch (kind) {
    case ObjectKind::Pair: return make_cell(make_pair(std::string(), Value()));
    case ObjectKind::Array: return make_cell(make_array(Kind::Array, {}));
    case ObjectKind::Dict: return make_cell(make_dict(Kind::Dict, new DictBuffer()));
    case ObjectKind::PairList: return make_cell(make_pair_list({}));
    case ObjectKind::Set: return make_cell(make_array(Kind::Set, {}));
    case ObjectKind::Bag: return make_cell(make_array(Kind::Bag, {}));
    default: return make_cell(Value());
    }
}

// decode_value, noting in `reference` the id of a reference [0, id].
Result<Value> decode_item(const ItemView& item, const Placeholders& placeholders, bool weak_allowed,
                          const Context& context, std::optional<size_t>* reference);

// The id a value position refers to strongly: [0, id], never a weak record.
std::optional<size_t> strong_ref_id(const ItemView& position) {
    // Reports no errors, unlike decode_item: whatever is not [0, integer] gives nothing. [0, 3]
    // gives 3, while 5 and the weak record [1, [0, 3]] give nothing.
    if (!position.is(CborValue::Type::Array) || position.as_array().size() != 2)
        return std::nullopt;
    ArrayView form = position.as_array();
    ItemView marker = form[0];
    ItemView id = form[1];
    if (!marker.is(CborValue::Type::Integer) || marker.as_integer() != kReferenceMarker ||
        !id.is(CborValue::Type::Integer))
        return std::nullopt;
    // The id is not compared with the table here; the walk that uses it does so before indexing.
    return static_cast<size_t>(id.as_integer());
}

// Phase 5's state: the placeholders references resolve to, the table,
// where the strong references each payload holds are noted, and the Dict
// keys too long to lie in a key, made once per text.
struct Filling {
    const Placeholders& placeholders;
    ObjectTable& table;
    // Keyed by views into the loaded bytes, which must therefore outlive the fill pass.
    absl::flat_hash_map<std::string_view, KeyText> long_keys;

    KeyText key(std::string_view text) {
        // A text of exactly the limit still counts as short. Short keys are built afresh each time
        // and never enter the map.
        if (text.size() <= Value::kInlineTextLimit)
            return KeyText(text);
        // One lookup both finds and reserves the slot. The slot starts with a default key,
        // replaced only when the text is new, so a long key repeated in many Dicts is built from
        // its text once.
        auto [slot, added] = long_keys.try_emplace(text);
        if (added)
            slot->second = KeyText(text);
        return slot->second;
    }

    // A value position of entry `id`'s payload.
    Result<Value> position(size_t id, const ItemView& item, bool weak_allowed,
                           const Context& context) {
        // Set only by a strong reference. If entry 4 holds [0, 9], the pair 4, 9 is noted for the
        // reachability walk. The id has passed decode_item's range check by then, so the walk can
        // index with it.
        std::optional<size_t> target;
        Value value = TRY(decode_item(item, placeholders, weak_allowed, context, &target));
        if (target)
            table.references.push_back({static_cast<uint32_t>(id), static_cast<uint32_t>(*target)});
        return value;
    }
};

// A Function, Class or Trait entry: [code id], naming a code record of
// its own kind.
Result<Value> decode_code_payload(size_t id, const ItemView& payload,
                                  const std::vector<Value>& code_values, std::string_view word,
                                  Kind kind) {
    std::string head = fmt::format("{} object payload", word);
    ArrayView items = TRY(require_array(payload, Context(head, id)));
    if (items.size() != 1)
        return failure(fmt::format("{} object payload {} must be a one-item array", word, id));
    ItemView code_id = items[0];
    Context code_context(head, id, " code id");
    // A weak record is an array and would fail the integer check below as well; testing it first
    // gives it a message of its own.
    if (is_weak_record(code_id))
        return failure(
            fmt::format("{} weak storage record is not allowed here", code_context.text()));
    if (!code_id.is(CborValue::Type::Integer))
        return failure(fmt::format("{} must be an integer", code_context.text()));
    // The comparison is made on the 128-bit number, before it is narrowed to an index. With three
    // code records, 0 to 2 pass, and -1 and 3 are refused.
    cbor::Int128 index = code_id.as_integer();
    if (index < 0 || index >= static_cast<cbor::Int128>(code_values.size()))
        return failure(
            fmt::format("{} object payload {} code id is outside the code table", word, id));
    const Value& code = code_values[static_cast<size_t>(index)];
    // The table mixes functions, classes and traits, so an index in range may still name the wrong
    // one, such as a Class entry pointing at a function.
    if (!code.is(kind))
        return failure(fmt::format("{} object payload {} code record is not a {}", word, id, word));
    return code;
}

// The key is a view of the loaded bytes.
Result<std::pair<std::string_view, Value>>
decode_key_value_record(const ItemView& entry, Filling& filling, std::string_view head, size_t id) {
    // Serves Dict and PairList alike, so repeated keys are not looked for here: fill_dict refuses
    // them and fill_pair_list keeps them.
    if (!entry.is(CborValue::Type::Array) || entry.as_array().size() != 2)
        return failure(fmt::format("{} {} entries must be two-item arrays", head, id));
    ArrayView pair = entry.as_array();
    ItemView key = pair[0];
    if (!key.is(CborValue::Type::Text))
        return failure(fmt::format("{} {} keys must be text strings", head, id));
    // The value may be a weak record. A strong reference in it is noted as held by entry `id`.
    Value value = TRY(filling.position(id, pair[1], true, Context(head, id, " value")));
    return std::pair<std::string_view, Value>(key.as_text(), std::move(value));
}

// Common to Array, Set and Bag: items keep their input order, each may be weak, and the first one
// that fails to decode ends the list.
Result<std::vector<Value>> decode_items(size_t id, const ArrayView& items, Filling& filling,
                                        const Context& context) {
    std::vector<Value> values;
    values.reserve(items.size());
    for (ItemView item : items)
        values.push_back(TRY(filling.position(id, item, true, context)));
    return values;
}

// First occurrences stay: cells by identity, anything else by strict
// equality among the kept items that are not cells.
std::vector<Value> without_duplicates(std::vector<Value> items) {
    // Cells are told apart by address because their entries may not be filled yet, so their
    // contents cannot be compared here. Given the items 1, 1, [0, 4], [0, 4], [0, 5], where
    // entries 4 and 5 are both empty Arrays, the result is 1, entry 4 and entry 5.
    absl::flat_hash_set<const HeapObject*> cells;
    collection::DistinctList others;
    std::vector<Value> kept;
    kept.reserve(items.size());
    for (Value& item : items) {
        // Both branches record the item as well as test it, so a later equal item is found to be a
        // repeat.
        bool fresh = item.is(Kind::Cell) ? cells.insert(item.record()).second : others.add(item);
        if (fresh)
            kept.push_back(std::move(item));
    }
    return kept;
}

Result<void> fill_pair(size_t id, const ItemView& payload, Filling& filling) {
    ArrayView items = TRY(require_array(payload, Context("Pair object payload", id)));
    if (items.size() != 2)
        return failure(fmt::format("Pair object payload {} must be a two-item array", id));
    std::string_view key = TRY(require_text(items[0], Context("Pair object payload", id, " key")));
    Value value =
        TRY(filling.position(id, items[1], true, Context("Pair object payload", id, " value")));
    // The value is decoded before the cell changes, so a bad payload leaves the placeholder as it
    // was. An entry 2 with the payload ["self", [0, 2]] ends as a pair whose value is its own
    // cell; the scrub in load.cpp breaks such cycles when the entry is not handed out.
    return replace_shared(filling.placeholders[id], make_pair(std::string(key), std::move(value)));
}

// Kinds other than Array and Set are handled as a Bag, so callers must pass one of these three.
Result<void> fill_sequence(size_t id, ObjectKind kind, const ItemView& payload, Filling& filling) {
    std::string_view head = kind == ObjectKind::Array ? "Array object payload"
                            : kind == ObjectKind::Set ? "Set object payload"
                                                      : "Bag object payload";
    ArrayView items = TRY(require_array(payload, Context(head, id)));
    std::vector<Value> values = TRY(decode_items(id, items, filling, Context(head, id, " item")));
    const Value& placeholder = filling.placeholders[id];
    switch (kind) {
    case ObjectKind::Array:
        return replace_shared(placeholder, make_array(Kind::Array, std::move(values)));
    // Repeated items in a Set's payload are dropped without an error, whereas a repeated Dict key
    // fails the load. A Bag keeps its repeats.
    case ObjectKind::Set:
        return replace_shared(placeholder,
                              make_array(Kind::Set, without_duplicates(std::move(values))));
    default: return replace_shared(placeholder, make_array(Kind::Bag, std::move(values)));
    }
}

Result<void> fill_dict(size_t id, const ItemView& payload, Filling& filling) {
    constexpr std::string_view kHead = "Dict object payload";
    ArrayView entries = TRY(require_array(payload, Context(kHead, id)));
    // The raw pointer stays in use after the buffer is wrapped, so entries added through it below
    // land in `dict` itself.
    auto* buffer = new DictBuffer();
    Value dict = make_dict(Kind::Dict, buffer);
    buffer->entries.reserve(entries.size());
    // Keys in ascending order, as dump writes them, are new each: only
    // those that break the order are looked up.
    bool ascending = true;
    std::string_view previous;
    for (ItemView entry : entries) {
        auto [key, value] = TRY(decode_key_value_record(entry, filling, kHead, id));
        // The first key has no predecessor to exceed, hence the test for no entries. Once false,
        // the flag stays false: for the keys a, c, b, d, the first two are added without a lookup,
        // b breaks the order, and d is looked up too although it is greater than c.
        ascending = ascending && (buffer->entries.empty() || key > previous);
        if (ascending) {
            previous = key;
            // add_absent is used only where the key is known to be new: it is greater than the
            // last key, which is greater than all before it. An equal key is not greater, so a
            // repeat such as a, a takes the lookup path and is refused there.
            buffer->entries.add_absent(filling.key(key), std::move(value));
            continue;
        }
        auto [slot, inserted] = buffer->entries.try_emplace(filling.key(key), std::move(value));
        if (!inserted)
            return failure(fmt::format("Dict object payload {} contains duplicate key '{}'", id,
                                       slot->first.view()));
    }
    return replace_shared(filling.placeholders[id], std::move(dict));
}

Result<void> fill_pair_list(size_t id, const ItemView& payload, Filling& filling) {
    constexpr std::string_view kHead = "PairList object payload";
    ArrayView entries = TRY(require_array(payload, Context(kHead, id)));
    std::vector<std::pair<std::string, Value>> pairs;
    pairs.reserve(entries.size());
    for (ItemView entry : entries) {
        auto [key, value] = TRY(decode_key_value_record(entry, filling, kHead, id));
        // Repeated keys are kept in input order: [["a", 1], ["a", 2]] gives two pairs.
        pairs.emplace_back(std::string(key), std::move(value));
    }
    return replace_shared(filling.placeholders[id], make_pair_list(std::move(pairs)));
}

Result<void> fill_object(CodeRuntime& runtime, size_t id, const ItemView& payload,
                         Filling& filling) {
    constexpr std::string_view kHead = "Object payload";
    ArrayView items = TRY(require_array(payload, Context(kHead, id)));
    if (items.size() != 2)
        return failure(fmt::format("Object payload {} must be a two-item array", id));
    // The class may stand anywhere in the table, because Class placeholders are already the
    // finished classes from the code table. Going through `position` also notes the reference, so
    // a reachable object makes its class entry reachable.
    Value klass = TRY(filling.position(id, items[0], false, Context(kHead, id, " class")));
    if (!klass.is(Kind::UserClass))
        return failure(fmt::format("Object payload {} class must resolve to a Class", id));
    ArrayView slots = TRY(require_array(items[1], Context(kHead, id, " slots")));
    // An Object placeholder is the object record itself, not a cell, so replace_shared would
    // refuse it. It is filled in place, and whoever already holds it sees the fields appear.
    const Value& object = filling.placeholders[id];
    if (!object.is(Kind::Object))
        return failure("Object placeholder is not an object");
    auto* record = object.as<ObjectValue>();
    // The real class takes the place of the pending one before any slot is stored, so each slot is
    // set on an object that has its final class.
    record->klass = klass.ref<UserClassValue>();
    runtime.track_new_object(*record);

    // Catches a second slot of the same name before it is stored over the first. The names are
    // views of the payload, so nothing is copied.
    absl::flat_hash_set<std::string_view> seen;
    for (ItemView slot : slots) {
        ArrayView parts = TRY(require_array(slot, Context(kHead, id, " slot records")));
        if (parts.size() != 2)
            return failure(
                fmt::format("Object payload {} slot records must be two-item arrays", id));
        std::string_view name = TRY(require_text(parts[0], Context(kHead, id, " slot names")));
        if (!seen.insert(name).second)
            return failure(fmt::format("Object payload {} contains duplicate slot '{}'", id, name));
        ItemView slot_value = parts[1];
        // Weakness is read from the encoded record and passed beside the decoded value, since the
        // runtime call takes it as an argument of its own.
        bool weak = is_weak_record(slot_value);
        Value value =
            TRY(filling.position(id, slot_value, true, Context(kHead, id, " slot", name)));
        // Slots are stored one by one, so when a later slot fails the earlier ones are already on
        // the object; the load's scrub clears them.
        TRY(runtime.marshal_set_object_field(object, name, std::move(value), weak));
    }
    return {};
}

// Takes the placeholders, not the Filling: a Time payload holds a number and a text and no value
// positions, so there are no references to note.
Result<void> fill_time(CodeRuntime& runtime, size_t id, const ItemView& payload,
                       const Placeholders& placeholders) {
    ArrayView items = TRY(require_array(payload, Context("Time object payload", id)));
    if (items.empty() || items.size() > 2)
        return failure(
            fmt::format("Time object payload {} must contain epoch and optional timezone", id));
    // The epoch may be encoded as an integer or a float, and either way it becomes a double. A
    // text such as "0" is refused.
    double epoch;
    ItemView epoch_item = items[0];
    if (epoch_item.is(CborValue::Type::Integer))
        epoch = static_cast<double>(epoch_item.as_integer());
    else if (epoch_item.is(CborValue::Type::Float))
        epoch = epoch_item.as_float();
    else
        return failure(fmt::format("Time object payload {} epoch must be a number", id));
    const Value& object = placeholders[id];
    if (!object.is(Kind::Object))
        return failure("Time placeholder is not an object");
    // The zone used when the payload has only the epoch: [0] gives UTC, while [0, "Europe/Paris"]
    // keeps its text.
    std::string zone = "UTC";
    if (items.size() == 2)
        zone = std::string(
            TRY(require_text(items[1], Context("Time object payload", id, " timezone"))));
    // The epoch and zone are written twice, as slots and in the read-only dictionary that serves
    // as base. Both replace what the placeholder got for epoch 0, and a change to one must be made
    // to the other, or the two will disagree.
    TRY(runtime.object_store_slot(object, kEpoch, Value::number(epoch), false));
    TRY(runtime.object_store_slot(object, kTimezone, Value::string(zone), false));
    auto* state = new DictBuffer();
    state->entries.emplace(kEpoch.str(), Value::number(epoch));
    state->entries.emplace(kTimezone.str(), Value::string(std::move(zone)));
    object.as<ObjectValue>()->base = make_dict(Kind::ReadOnlyDict, state);
    return {};
}

// A loaded Path never carries a temporary's mark: bytes from outside must
// not make the runtime remove files.
Result<void> fill_path(CodeRuntime& runtime, size_t id, const ItemView& payload,
                       const Placeholders& placeholders) {
    ArrayView items = TRY(require_array(payload, Context("Path object payload", id)));
    if (items.size() != 1)
        return failure(fmt::format("Path object payload {} must be a one-item array", id));
    ItemView path = items[0];
    if (!path.is(CborValue::Type::Text))
        return failure(fmt::format("Path object payload {} path must be a text string", id));
    const Value& object = placeholders[id];
    if (!object.is(Kind::Object))
        return failure("Path placeholder is not an object");
    Value text = Value::string(path.as_text());
    // The same text goes into the slot and the base, in place of the "." the placeholder was made
    // with. The slot comes first because the move into the base gives the text away.
    TRY(runtime.object_store_slot(object, kPath, text, false));
    object.as<ObjectValue>()->base = std::move(text);
    return {};
}

Result<void> fill_bound_method(CodeRuntime& runtime, size_t id, const ItemView& payload,
                               Filling& filling) {
    constexpr std::string_view kHead = "Bound method object payload";
    ArrayView items = TRY(require_array(payload, Context(kHead, id)));
    if (items.size() != 2)
        return failure(fmt::format("Bound method object payload {} must be a two-item array", id));
    Value receiver = TRY(filling.position(id, items[0], false, Context(kHead, id, " receiver")));
    // A receiver whose entry is a cell is judged by its content, so an Array receiver is refused
    // below as an Array. The content is copied to a temporary before the assignment, because
    // `receiver` is itself a holder of the cell.
    if (receiver.is(Kind::Cell))
        receiver = Value(cell_content(receiver));
    std::string_view name = TRY(require_text(items[1], Context(kHead, id, " method name")));
    // A class passes as well as an object, so a method bound to the class itself can be loaded.
    if (!receiver.is(Kind::Object) && !receiver.is(Kind::UserClass))
        return failure(
            fmt::format("Bound method object payload {} receiver must resolve to an Object", id));
    Result<Value> method = runtime.marshal_bind_method(receiver, name);
    if (method.is_error())
        return failure(
            fmt::format("Bound method object payload {} method '{}' was not found", id, name));
    return replace_shared(filling.placeholders[id], method.release_value());
}

} // namespace

// Puts the parts together in order: head, id, tail, quoted name, weak suffix. The head "Object
// payload" with id 3, tail " slot" and quoted name size reads "Object payload 3 slot 'size'". The
// tail brings its own leading space, and an id of 0 is printed like any other.
std::string Context::text() const {
    std::string text(m_head);
    if (m_id)
        fmt::format_to(std::back_inserter(text), " {}", *m_id);
    text += m_tail;
    if (m_quoted)
        fmt::format_to(std::back_inserter(text), " '{}'", *m_quoted);
    if (m_weak_value)
        text += " weak storage value";
    return text;
}

namespace {

Result<Value> decode_item(const ItemView& item, const Placeholders& placeholders, bool weak_allowed,
                          const Context& context, std::optional<size_t>* reference) {
    switch (item.type()) {
    case CborValue::Type::Null: return Value();
    case CborValue::Type::Bool: return Value::boolean(item.as_bool());
    // Numbers are doubles, so integers up to 2^53 in size are exact and larger ones may be
    // rounded: 9007199254740993 becomes 9007199254740992.
    case CborValue::Type::Integer: return Value::number(static_cast<double>(item.as_integer()));
    case CborValue::Type::Float: return Value::number(item.as_float());
    case CborValue::Type::Text: return Value::string(item.as_text());
    case CborValue::Type::Bytes: return Value::binary(item.as_bytes());
    case CborValue::Type::Map:
    case CborValue::Type::Tag:
        return failure("Envelope root is not a scalar or supported reference");
    case CborValue::Type::Array: break;
    }
    ArrayView form = item.as_array();
    // Arrays in a value position are only ever these two forms. A list of three numbers cannot
    // stand here inline; it has to be a table entry that a reference names.
    if (form.size() != 2)
        return failure(fmt::format("{} array must be [0, id] or [1, value]", context.text()));
    ItemView marker = form[0];
    ItemView second = form[1];
    if (!marker.is(CborValue::Type::Integer) ||
        (marker.as_integer() != kReferenceMarker && marker.as_integer() != kWeakMarker))
        return failure(fmt::format("{} marker must be 0 or 1", context.text()));
    if (marker.as_integer() == kReferenceMarker) {
        if (!second.is(CborValue::Type::Integer))
            return failure("Encoded reference id must be an integer");
        // The range is checked on the 128-bit number, before the cast. With ten placeholders, id 9
        // resolves, and 10 and -1 are refused.
        cbor::Int128 id = second.as_integer();
        if (id < 0 || id >= static_cast<cbor::Int128>(placeholders.size()))
            return failure(fmt::format("Reference id {} is outside the object table",
                                       static_cast<int64_t>(id)));
        // Written only for a strong reference that passed the range check.
        if (reference)
            *reference = static_cast<size_t>(id);
        // The placeholder may not be filled yet. That does no harm, because cells and objects are
        // later completed in place and keep their identity.
        return placeholders[static_cast<size_t>(id)];
    }
    // Once this passes, `second` is known not to be weak itself, so the decode below goes no
    // deeper than one more level.
    TRY(validate_weak_storage_record(item, placeholders, context));
    if (!weak_allowed)
        return failure(fmt::format("{} weak storage record is not allowed here", context.text()));
    // Goes through decode_value, which notes no reference: being held weakly does not make an
    // entry reachable.
    Value target = TRY(decode_value(second, placeholders, false, context.weak_value()));
    return Value::stored_with_weak_policy(std::move(target), true);
}

} // namespace

Result<Value> decode_value(const ItemView& item, const Placeholders& placeholders,
                           bool weak_allowed, const Context& context) {
    // The null pointer drops the id of a reference. For the envelope's root this loses nothing, as
    // strongly_reachable reads the root item itself.
    return decode_item(item, placeholders, weak_allowed, context, nullptr);
}

// The references noted while filling, grouped by the entry that holds
// them, then walked from the root.
std::vector<bool> strongly_reachable(const ItemView& root, const ObjectTable& table) {
    // Groups the references by holder with a counting sort. For three entries and the references 0
    // to 1, 2 to 0 and 0 to 2, the counts are 0, 2, 0, 1, the running sums 0, 2, 2, 3, and the
    // grouped targets 1, 2, 0. Entry `id` then owns the targets from first[id] up to first[id +
    // 1], and entry 1 owns none.
    std::vector<uint32_t> first(table.size() + 1, 0);
    for (const ObjectTable::Reference& reference : table.references)
        ++first[reference.holder + 1];
    for (size_t id = 0; id < table.size(); ++id)
        first[id + 1] += first[id];
    std::vector<uint32_t> targets(table.references.size());
    // A write position per holder that moves on as targets are placed. It is a copy because the
    // walk below still needs `first` unchanged.
    std::vector<uint32_t> placed(first.begin(), first.end() - 1);
    for (const ObjectTable::Reference& reference : table.references)
        targets[placed[reference.holder]++] = reference.target;

    std::vector<bool> reached(table.size(), false);
    std::vector<uint32_t> pending;
    // An id is marked when it is queued, not when it is taken out, so it is queued at most once
    // and cycles come to an end. The range test covers the root's id, which strong_ref_id does not
    // check.
    auto reach = [&](size_t id) {
        if (id < reached.size() && !reached[id]) {
            reached[id] = true;
            pending.push_back(static_cast<uint32_t>(id));
        }
    };
    // A root that is a scalar or a weak record reaches nothing, so the result is false throughout.
    if (std::optional<size_t> id = strong_ref_id(root))
        reach(*id);
    // An explicit stack stands in for recursion, so a long chain of entries does not deepen the
    // call stack.
    while (!pending.empty()) {
        uint32_t id = pending.back();
        pending.pop_back();
        for (uint32_t at = first[id]; at < first[id + 1]; ++at)
            reach(targets[at]);
    }
    return reached;
}

namespace {

// Establishes that the entry has two items, which later reads of its payload rely on. The
// payload's own shape is left to the code that decodes it.
Result<ObjectKind> entry_kind(const ItemView& entry, size_t id) {
    if (!entry.is(CborValue::Type::Array) || entry.as_array().size() != 2)
        return failure(fmt::format("Object table entry {} must be a two-item array", id));
    ItemView kind = entry.as_array()[0];
    if (!kind.is(CborValue::Type::Integer))
        return failure(fmt::format("Object table entry {} kind must be an integer", id));
    cbor::Int128 number = kind.as_integer();
    // Kind numbers start at 1, so 0 is refused like a number past the last kind. The test comes
    // before the cast, which would otherwise narrow a huge number into one that looks valid.
    if (number < 1 || number > kLastObjectKind)
        return failure(fmt::format("Unsupported object kind {} in current loader",
                                   static_cast<int64_t>(number)));
    return static_cast<ObjectKind>(number);
}

} // namespace

Result<Placeholders> create_object_placeholders(CodeRuntime& runtime, ObjectTable& table,
                                                const std::vector<Value>& code_values) {
    Placeholders placeholders;
    placeholders.reserve(table.size());
    table.kinds.reserve(table.size());
    // One pending class is shared by all Object entries of the table, and fill_object replaces it
    // entry by entry.
    Ref<UserClassValue> pending = pending_class();
    for (size_t id = 0; id < table.size(); ++id) {
        // Kinds and placeholders are appended in step, so both are indexed by entry id. The kinds
        // are appended to the table itself, so this must run once per table.
        ObjectKind kind = TRY(entry_kind(table.entries[id], id));
        table.kinds.push_back(kind);
        switch (kind) {
        case ObjectKind::Pair:
        case ObjectKind::Array:
        case ObjectKind::Dict:
        case ObjectKind::PairList:
        case ObjectKind::Set:
        case ObjectKind::Bag:
        case ObjectKind::BoundMethod: placeholders.push_back(empty_shared(kind)); break;
        case ObjectKind::Object: {
            // A bare object and not a cell, because fill_object needs the record's identity to
            // stay the same from here on.
            auto object = Ref<ObjectValue>::make();
            object->klass = pending;
            placeholders.push_back(Value::from(Kind::Object, std::move(object)));
            break;
        }
        case ObjectKind::Function:
            // Entries for code are finished in this pass: the value comes from the code table as
            // it is, and filling passes over them.
            placeholders.push_back(TRY(decode_code_payload(id, table.payload(id), code_values,
                                                           "Function", Kind::Function)));
            break;
        case ObjectKind::Class:
            placeholders.push_back(TRY(
                decode_code_payload(id, table.payload(id), code_values, "Class", Kind::UserClass)));
            break;
        case ObjectKind::Trait:
            placeholders.push_back(
                TRY(decode_code_payload(id, table.payload(id), code_values, "Trait", Kind::Trait)));
            break;
        case ObjectKind::Time:
            // The object comes from the time service at epoch 0, so that only its slots and base
            // remain to be set. Without the service, a table with a Time entry fails here.
            placeholders.push_back(TRY(require_service(services().time))->utc_time(0));
            break;
        case ObjectKind::Path: placeholders.push_back(path_object(".")); break;
        }
    }
    return placeholders;
}

// The entries' shapes were checked with the placeholders.
Result<void> fill_object_placeholders(CodeRuntime& runtime, ObjectTable& table,
                                      const Placeholders& placeholders) {
    // One Filling serves the whole table, so long keys are shared between all its Dicts and the
    // references of all entries gather in one list.
    Filling filling{placeholders, table, {}};
    for (size_t id = 0; id < table.size(); ++id) {
        // Relies on create_object_placeholders having run on this same table, which put one kind
        // here for each entry.
        ObjectKind kind = table.kinds[id];
        ItemView payload = table.payload(id);
        switch (kind) {
        case ObjectKind::Pair: TRY(fill_pair(id, payload, filling)); break;
        case ObjectKind::Array:
        case ObjectKind::Set:
        case ObjectKind::Bag: TRY(fill_sequence(id, kind, payload, filling)); break;
        case ObjectKind::Dict: TRY(fill_dict(id, payload, filling)); break;
        case ObjectKind::PairList: TRY(fill_pair_list(id, payload, filling)); break;
        case ObjectKind::Object: TRY(fill_object(runtime, id, payload, filling)); break;
        case ObjectKind::Time: TRY(fill_time(runtime, id, payload, placeholders)); break;
        case ObjectKind::Path: TRY(fill_path(runtime, id, payload, placeholders)); break;
        // Function, Class and Trait entries need nothing more, and bound methods wait for the loop
        // below.
        default: break;
        }
    }
    // Bound methods last: their receivers are finished objects by now.
    for (size_t id = 0; id < table.size(); ++id)
        if (table.kinds[id] == ObjectKind::BoundMethod)
            TRY(fill_bound_method(runtime, id, table.payload(id), filling));
    return {};
}

} // namespace tevo::stdlib::marshal
