// Dump: one depth-first walk over the value graph, writing bytes as it
// goes. Scalars are written in place; every other thing reachable gets an
// entry in the object table, once per identity for shared things (objects,
// code values, bound methods, shared cells) and once per occurrence for
// plain collections. Ids are taken before anything inside is visited, so
// they follow the walk's pre-order, while an entry's bytes are done only
// after those of the entries it holds: each entry is written into a buffer
// of its own nesting level and handed to the state when finished.

#include "common/stack.h"
#include "common/utf8.h"
#include "runtime/object/object.h"
#include "runtime/stdlib/marshal/cbor/cbor_codec.h"
#include "runtime/stdlib/marshal/code_records.h"
#include "runtime/stdlib/marshal/dump_state.h"
#include "runtime/stdlib/marshal/marshal.h"
#include "runtime/stdlib/sdk/path_values.h"
#include "runtime/value/records.h"

#include <algorithm>
#include <cassert>
#include <deque>
#include <fmt/format.h>

namespace tevo::stdlib::marshal {

namespace {

const Symbol kOnDump = Symbol::intern("__on_dump__");

using cbor::append_head;
using cbor::append_string;
namespace major = cbor::major;

class Dumper {
public:
    explicit Dumper(CodeRuntime& runtime) : m_runtime(runtime) {}

    // Appends the encoded value position of `value` to `out`.
    Result<void> value(const Value& value, std::string& out);
    DumpState& state() { return m_state; }

private:
    // The buffer of one entry being written, taken from the nesting level
    // below the entries being written around it and given back when done.
    class EntryBuffer {
    public:
        explicit EntryBuffer(Dumper& dumper) : m_dumper(dumper), m_bytes(dumper.take_level()) {}
        EntryBuffer(const EntryBuffer&) = delete;
        EntryBuffer& operator=(const EntryBuffer&) = delete;
        ~EntryBuffer() { --m_dumper.m_depth; }
        std::string& bytes() { return m_bytes; }

    private:
        Dumper& m_dumper;
        std::string& m_bytes;
    };
    std::string& take_level();

    Result<void> weak_storage(const Value& value, std::string& out);
    Result<void> shared_cell(const Value& cell, std::string& out);
    Result<void> object(const Value& object, std::string& out);
    Result<void> time_object(const Value& object, std::string& out);
    Result<void> path_object(const Value& object, std::string& out);
    Result<void> user_class(const Value& klass, std::string& out);

    // The entry of a composite, a code value or a bound method under an
    // id already reserved.
    Result<void> entry(uint32_t id, const Value& held);
    Result<void> items(const Value& composite, std::string& out);
    Result<void> keyed(std::string_view key, const Value& value, std::string& out);
    Result<void> dict_payload(const Value& dict, std::string& out);
    Result<void> pair_list_payload(const Value& pairs, std::string& out);
    Result<void> bound_method_payload(const Value& method, std::string& out);
    void code_entry(uint32_t id, ObjectKind kind, uint32_t code);

    // The id a shared thing already has, for a weak slot that refers to it.
    std::optional<uint32_t> known_id(const Value& value) const;

    CodeRuntime& m_runtime;
    DumpState m_state;
    // One buffer per nesting level of entries, kept for the next entry at
    // that level; a deque, so that a deeper level never moves a shallower
    // one being written.
    std::deque<std::string> m_levels;
    size_t m_depth = 0;
};

TevoCoreError not_marshalable(const Value& value) {
    return TevoCoreError::runtime(
        fmt::format("Value of type {} is not marshalable in this phase", value.type_name()));
}

bool is_code_or_method(Kind kind) {
    return kind == Kind::Function || kind == Kind::Method || kind == Kind::UserClass ||
           kind == Kind::Trait;
}

bool is_shared_kind(Kind kind) {
    switch (kind) {
    case Kind::Object:
    case Kind::Function:
    case Kind::Method:
    case Kind::UserClass:
    case Kind::Trait:
    case Kind::Cell: return true;
    default: return {};
    }
}

// Time and Path objects are the libraries' own: their classes come from no
// declaration, which a script's class of the same name always has.
bool is_native_object_of(const ObjectValue& object, std::string_view class_name) {
    return object.klass && !object.klass->declaration() && object.klass->name == class_name;
}

Value class_value(ObjectValue& object) {
    return Value::from(Kind::UserClass, object.own_class());
}

// The reference [0, id].
void write_reference(uint32_t id, std::string& out) {
    char bytes[3 * cbor::kMaxHeadBytes];
    size_t length = cbor::write_head(bytes, major::array, 2);
    length += cbor::write_head(bytes + length, major::unsigned_integer, kReferenceMarker);
    length += cbor::write_head(bytes + length, major::unsigned_integer, id);
    out.append(bytes, length);
}

// The head of the weak record [1, value]; the value follows.
void write_weak_head(std::string& out) {
    append_head(major::array, 2, out);
    append_head(major::unsigned_integer, kWeakMarker, out);
}

std::string& Dumper::take_level() {
    if (m_depth == m_levels.size())
        m_levels.emplace_back();
    std::string& bytes = m_levels[m_depth++];
    bytes.clear();
    return bytes;
}

Result<void> Dumper::value(const Value& value, std::string& out) {
    if (stack_nearly_exhausted())
        return TevoCoreError::runtime("value graph nested too deeply");
    Kind kind = value.kind();
    if (is_weak_form(kind))
        return weak_storage(value, out);
    switch (kind) {
    case Kind::Null: out.push_back(cbor::kNull); return {};
    case Kind::Boolean: out.push_back(value.as_boolean() ? cbor::kTrue : cbor::kFalse); return {};
    case Kind::Number: return write_number(value.as_number(), out);
    case Kind::String: append_string(major::text, value.text(), out); return {};
    case Kind::BinaryString: append_string(major::bytes, value.text(), out); return {};
    case Kind::Array:
    case Kind::Set:
    case Kind::Bag:
    case Kind::Dict:
    case Kind::PairList:
    case Kind::Pair: {
        uint32_t id = m_state.reserve_anonymous();
        TRY(entry(id, value));
        write_reference(id, out);
        return {};
    }
    case Kind::Function:
    case Kind::Method:
    case Kind::Trait: {
        auto [id, is_new] = m_state.reserve_pointer(value);
        if (is_new)
            TRY(entry(id, value));
        write_reference(id, out);
        return {};
    }
    case Kind::UserClass: return user_class(value, out);
    case Kind::Object: return object(value, out);
    case Kind::Cell: return shared_cell(value, out);
    default: return not_marshalable(value);
    }
}

Result<void> Dumper::user_class(const Value& klass, std::string& out) {
    auto [id, is_new] = m_state.reserve_pointer(klass);
    if (is_new)
        TRY(entry(id, klass));
    write_reference(id, out);
    return {};
}

void Dumper::code_entry(uint32_t id, ObjectKind kind, uint32_t code) {
    std::string payload;
    append_head(major::array, 1, payload);
    append_head(major::unsigned_integer, code, payload);
    m_state.set_object(id, kind, {payload});
}

Result<void> Dumper::entry(uint32_t id, const Value& held) {
    switch (held.kind()) {
    case Kind::Function:
        code_entry(id, ObjectKind::Function, TRY(encode_function_code(m_runtime, held, m_state)));
        return {};
    case Kind::UserClass:
        code_entry(id, ObjectKind::Class, TRY(encode_class_code(m_runtime, held, m_state)));
        return {};
    case Kind::Trait:
        code_entry(id, ObjectKind::Trait, TRY(encode_trait_code(m_runtime, held, m_state)));
        return {};
    default: break;
    }
    EntryBuffer payload(*this);
    std::string& bytes = payload.bytes();
    auto filed = [&](ObjectKind kind) -> Result<void> {
        m_state.set_object(id, kind, {bytes});
        return {};
    };
    switch (held.kind()) {
    case Kind::Array: TRY(items(held, bytes)); return filed(ObjectKind::Array);
    case Kind::Set: TRY(items(held, bytes)); return filed(ObjectKind::Set);
    case Kind::Bag: TRY(items(held, bytes)); return filed(ObjectKind::Bag);
    case Kind::Dict: TRY(dict_payload(held, bytes)); return filed(ObjectKind::Dict);
    case Kind::PairList: TRY(pair_list_payload(held, bytes)); return filed(ObjectKind::PairList);
    case Kind::Pair: {
        const PairRecord& pair = pair_record(held);
        TRY(keyed(pair.key, pair.value, bytes));
        return filed(ObjectKind::Pair);
    }
    case Kind::Method:
        TRY(bound_method_payload(held, bytes));
        return filed(ObjectKind::BoundMethod);
    default: return {};
    }
}

// `composite` is a copy held for the walk: a hook that changes the
// collection meanwhile writes to a copy of the buffer, never to this one.
Result<void> Dumper::items(const Value& composite, std::string& out) {
    append_head(major::array, array_items(composite).size(), out);
    for (const Value& item : array_items(composite))
        TRY(value(item, out));
    return {};
}

Result<void> Dumper::keyed(std::string_view key, const Value& item, std::string& out) {
    append_head(major::array, 2, out);
    append_string(major::text, key, out);
    return value(item, out);
}

Result<void> Dumper::dict_payload(const Value& dict, std::string& out) {
    const DictBuffer& buffer = dict_buffer(dict);
    std::vector<const DictTable::value_type*> entries;
    entries.reserve(buffer.entries.size());
    for (const auto& entry : buffer.entries)
        entries.push_back(&entry);
    std::sort(entries.begin(), entries.end(), [](const auto* left, const auto* right) {
        return std::string_view(left->first) < std::string_view(right->first);
    });
    append_head(major::array, entries.size(), out);
    for (const auto* entry : entries)
        TRY(keyed(entry->first, entry->second, out));
    return {};
}

Result<void> Dumper::pair_list_payload(const Value& pairs, std::string& out) {
    append_head(major::array, pair_list_items(pairs).size(), out);
    for (const auto& [key, item] : pair_list_items(pairs))
        TRY(keyed(key, item, out));
    return {};
}

Result<void> Dumper::bound_method_payload(const Value& method_value, std::string& out) {
    const MethodValue& method = *method_value.as<MethodValue>();
    if (method.receiver.is_null())
        return TevoCoreError::runtime("Unbound method values are not marshalable in this phase");
    Value receiver = method.receiver;
    Symbol name = method.call_name ? method.call_name : method.name;
    append_head(major::array, 2, out);
    TRY(value(receiver, out));
    append_string(major::text, name.view(), out);
    return {};
}

// A cell holding what has an entry of its own is written once, by the
// cell's identity; any other cell as what it holds.
Result<void> Dumper::shared_cell(const Value& cell, std::string& out) {
    Value held = cell_content(cell);
    if (!is_composite_kind(held.kind()) && !is_code_or_method(held.kind()))
        return value(held, out);
    auto [id, is_new] = m_state.reserve_pointer(cell);
    if (is_new)
        TRY(entry(id, held));
    write_reference(id, out);
    return {};
}

std::optional<uint32_t> Dumper::known_id(const Value& value) const {
    if (!is_shared_kind(value.kind()))
        return std::nullopt;
    return m_state.pointer_of(value);
}

// A weak slot never makes its target reachable: it refers to the target
// only when the walk has given it an id already, and holds null otherwise.
Result<void> Dumper::weak_storage(const Value& slot, std::string& out) {
    Value target = slot.resolve_weak_value();
    bool scalar = target.is_null() || target.scalar_type_name();
    write_weak_head(out);
    if (!is_weak_form(slot.kind()) && scalar)
        return value(target, out);
    if (target.is_null()) {
        out.push_back(cbor::kNull);
        return {};
    }
    if (std::optional<uint32_t> id = known_id(target)) {
        write_reference(*id, out);
        return {};
    }
    if (scalar)
        return value(target, out);
    out.push_back(cbor::kNull);
    return {};
}

Result<void> Dumper::time_object(const Value& object, std::string& out) {
    auto [id, is_new] = m_state.reserve_pointer(object);
    if (!is_new) {
        write_reference(id, out);
        return {};
    }
    const Value& state = object.as<ObjectValue>()->base;
    std::optional<double> epoch;
    std::optional<std::string> zone;
    if (state.is_number()) {
        epoch = state.as_number();
    } else if (state.is(Kind::ReadOnlyDict)) {
        const auto& entries = dict_buffer(state).entries;
        if (auto found = entries.find("epoch"); found != entries.end() && found->second.is_number())
            epoch = found->second.as_number();
        if (auto found = entries.find("timezone");
            found != entries.end() && found->second.is_string())
            zone = std::string(found->second.text());
    }
    if (!epoch)
        return TevoCoreError::runtime("Time value has invalid internal epoch");
    std::string payload;
    append_head(major::array, zone ? 2 : 1, payload);
    TRY(write_number(*epoch, payload));
    if (zone)
        append_string(major::text, *zone, payload);
    m_state.set_object(id, ObjectKind::Time, {payload});
    write_reference(id, out);
    return {};
}

Result<void> Dumper::path_object(const Value& object, std::string& out) {
    auto [id, is_new] = m_state.reserve_pointer(object);
    if (!is_new) {
        write_reference(id, out);
        return {};
    }
    const Value& state = object.as<ObjectValue>()->base;
    // A path whose bytes are not UTF-8 shows another text than the one it
    // names: written as shown, it would reload as another file's name.
    if (!state.is_string() || stored_path(object, state) != state.text())
        return TevoCoreError::runtime("Path value has invalid internal path");
    std::string payload;
    append_head(major::array, 1, payload);
    append_string(major::text, state.text(), payload);
    m_state.set_object(id, ObjectKind::Path, {payload});
    write_reference(id, out);
    return {};
}

Result<void> Dumper::object(const Value& object, std::string& out) {
    const ObjectValue& record = *object.as<ObjectValue>();
    if (is_native_object_of(record, "Time"))
        return time_object(object, out);
    if (is_native_object_of(record, "Path"))
        return path_object(object, out);
    if (std::optional<uint32_t> id = m_state.pointer_of(object)) {
        write_reference(*id, out);
        return {};
    }
    if (m_state.mark_hooked(object)) {
        Result<void> hooked = m_runtime.marshal_call_object_hook(object, kOnDump.view());
        if (hooked.is_error()) {
            if (hooked.error().must_propagate())
                return hooked.release_error();
            return TevoCoreError::runtime(
                fmt::format("__on_dump__ hook failed: {}", exception_text(hooked.error())));
        }
    }
    uint32_t id = m_state.reserve_pointer(object).id;

    // The field table as the hook left it; each slot is read when its
    // record is written, since other objects' hooks may change it.
    object.as<ObjectValue>()->complete_fields();
    std::vector<FieldName> names;
    names.reserve(record.fields.size());
    for (const auto& [name, slot] : record.fields)
        names.push_back(name);
    std::sort(names.begin(), names.end(), [](const FieldName& left, const FieldName& right) {
        return left.view() < right.view();
    });
    EntryBuffer slots(*this);
    append_head(major::array, names.size(), slots.bytes());
    for (const FieldName& name : names) {
        auto* current = object.as<ObjectValue>();
        Value* field = current->find_field(name);
        Value slot = field ? *field : Value();
        bool is_weak = current->is_weak_field(name) || is_weak_form(slot.kind());
        append_head(major::array, 2, slots.bytes());
        append_string(major::text, name.view(), slots.bytes());
        TRY(is_weak ? weak_storage(slot, slots.bytes()) : value(slot, slots.bytes()));
    }
    // The class takes its id after the slots' entries.
    std::string head_and_class;
    append_head(major::array, 2, head_and_class);
    TRY(user_class(class_value(*object.as<ObjectValue>()), head_and_class));
    m_state.set_object(id, ObjectKind::Object, {head_and_class, slots.bytes()});
    write_reference(id, out);
    return {};
}

Result<std::string> dump_envelope(CodeRuntime& runtime, const Value& root) {
    Dumper dumper(runtime);
    std::string bytes;
    append_head(major::tag, cbor::kSelfDescribedTag, bytes);
    append_head(major::array, kEnvelopeFields, bytes);
    append_string(major::text, kMagic, bytes);
    append_head(major::unsigned_integer, kVersion, bytes);
    append_head(major::map, 0, bytes);
    // The root's value position goes straight behind the head; its entries
    // go to the state.
    TRY(dumper.value(root, bytes));
    TRY(dumper.state().write_tables(bytes));
    // The encoder keeps to the subset by construction (the number form,
    // shortest heads, entries a few levels deep); checked builds scan what
    // it wrote to catch one that strays.
    assert(!cbor::check_whole_item(bytes).is_error());
    return bytes;
}

} // namespace

std::string exception_text(const TevoCoreError& error) {
    constexpr std::string_view kRuntimePrefix = "runtime error: ";
    std::string text = error.display();
    if (std::string_view(text).starts_with(kRuntimePrefix))
        text.erase(0, kRuntimePrefix.size());
    return text;
}

Result<std::string> dump_value(NativeRuntime& runtime, const Value& value) {
    CodeRuntime code_runtime(runtime);
    Result<std::string> bytes = dump_envelope(code_runtime, value);
    if (!bytes.is_error() || bytes.error().must_propagate())
        return bytes;
    return TevoCoreError::thrown_exception(
        ExceptionClass::Marshalling,
        fmt::format("std/marshal.dump failed: {}", exception_text(bytes.error())));
}

} // namespace tevo::stdlib::marshal
