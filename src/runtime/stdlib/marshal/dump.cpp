// Dump: one depth-first walk over the value graph. Scalars are written in
// place; every other thing reachable gets an entry in the object table,
// once per identity for shared things (objects, code values, bound
// methods, shared cells) and once per occurrence for plain collections.
// Ids are taken before anything inside is visited, so they follow the
// walk's pre-order.

#include "runtime/stdlib/marshal/marshal.h"

#include "common/stack.h"
#include "common/utf8.h"
#include "runtime/object/object.h"
#include "runtime/stdlib/sdk/path_values.h"
#include "runtime/stdlib/marshal/cbor/cbor_codec.h"
#include "runtime/stdlib/marshal/code_records.h"
#include "runtime/stdlib/marshal/dump_state.h"
#include "runtime/value/records.h"

#include <algorithm>
#include <fmt/format.h>

namespace tevo::stdlib::marshal {

namespace {

const Symbol kOnDump = Symbol::intern("__on_dump__");

class Dumper {
public:
    explicit Dumper(Runtime& runtime) : m_runtime(runtime) {}

    Result<CborValue> value(const Value& value);
    DumpState& state() { return m_state; }

private:
    Result<CborValue> weak_storage(const Value& value);
    Result<CborValue> shared_cell(const Value& cell);
    Result<CborValue> object(const Value& object);
    Result<CborValue> time_object(const Value& object);
    Result<CborValue> path_object(const Value& object);
    Result<CborValue> user_class(const Value& klass);

    // The entry of a composite, a code value or a bound method under an
    // id already reserved.
    Result<void> entry(uint32_t id, const Value& held);
    Result<CborValue> items(const Value& composite);
    Result<CborValue> keyed(std::string_view key, const Value& value);
    Result<CborValue> dict_payload(const Value& dict);
    Result<CborValue> pair_list_payload(const Value& pairs);
    Result<CborValue> bound_method_payload(const Value& method);

    // The id a shared thing already has, for a weak slot that refers to it.
    std::optional<uint32_t> known_id(const Value& value) const;

    Runtime& m_runtime;
    DumpState m_state;
};

TevoCoreError not_marshalable(const Value& value) {
    return TevoCoreError::runtime(
        fmt::format("Value of type {} is not marshalable in this phase", value.type_name()));
}

bool is_code_or_method(Kind kind) {
    return kind == Kind::Function || kind == Kind::Method || kind == Kind::UserClass || kind == Kind::Trait;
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

Result<CborValue> Dumper::value(const Value& value) {
    if (stack_nearly_exhausted())
        return TevoCoreError::runtime("value graph nested too deeply");
    Kind kind = value.kind();
    if (is_weak_form(kind))
        return weak_storage(value);
    switch (kind) {
    case Kind::Null: return CborValue();
    case Kind::Boolean: return CborValue::boolean(value.as_boolean());
    case Kind::Number: return encode_number(value.as_number());
    case Kind::String: return CborValue::text(std::string(value.text()));
    case Kind::BinaryString: return CborValue::bytes(std::string(value.text()));
    case Kind::Array:
    case Kind::Set:
    case Kind::Bag:
    case Kind::Dict:
    case Kind::PairList:
    case Kind::Pair: {
        uint32_t id = m_state.reserve_anonymous();
        TRY(entry(id, value));
        return strong_ref(id);
    }
    case Kind::Function:
    case Kind::Method:
    case Kind::Trait: {
        auto [id, is_new] = m_state.reserve_pointer(value);
        if (is_new)
            TRY(entry(id, value));
        return strong_ref(id);
    }
    case Kind::UserClass: return user_class(value);
    case Kind::Object: return object(value);
    case Kind::Cell: return shared_cell(value);
    default: return not_marshalable(value);
    }
}

Result<CborValue> Dumper::user_class(const Value& klass) {
    auto [id, is_new] = m_state.reserve_pointer(klass);
    if (is_new)
        TRY(entry(id, klass));
    return strong_ref(id);
}

Result<void> Dumper::entry(uint32_t id, const Value& held) {
    switch (held.kind()) {
    case Kind::Array: m_state.set_object(id, ObjectKind::Array, TRY(items(held))); return {};
    case Kind::Set: m_state.set_object(id, ObjectKind::Set, TRY(items(held))); return {};
    case Kind::Bag: m_state.set_object(id, ObjectKind::Bag, TRY(items(held))); return {};
    case Kind::Dict: m_state.set_object(id, ObjectKind::Dict, TRY(dict_payload(held))); return {};
    case Kind::PairList: m_state.set_object(id, ObjectKind::PairList, TRY(pair_list_payload(held))); return {};
    case Kind::Pair: {
        const PairRecord& pair = pair_record(held);
        m_state.set_object(id, ObjectKind::Pair, TRY(keyed(pair.key, pair.value)));
        return {};
    }
    case Kind::Function: {
        uint32_t code = TRY(encode_function_code(m_runtime, held, m_state));
        m_state.set_object(id, ObjectKind::Function, CborValue::array({CborValue::integer(code)}));
        return {};
    }
    case Kind::UserClass: {
        uint32_t code = TRY(encode_class_code(m_runtime, held, m_state));
        m_state.set_object(id, ObjectKind::Class, CborValue::array({CborValue::integer(code)}));
        return {};
    }
    case Kind::Trait: {
        uint32_t code = TRY(encode_trait_code(m_runtime, held, m_state));
        m_state.set_object(id, ObjectKind::Trait, CborValue::array({CborValue::integer(code)}));
        return {};
    }
    case Kind::Method: m_state.set_object(id, ObjectKind::BoundMethod, TRY(bound_method_payload(held))); return {};
    default: return {};
    }
}

// `composite` is a copy held for the walk: a hook that changes the
// collection meanwhile writes to a copy of the buffer, never to this one.
Result<CborValue> Dumper::items(const Value& composite) {
    CborValue::Array payload;
    payload.reserve(array_items(composite).size());
    for (const Value& item : array_items(composite))
        payload.push_back(TRY(value(item)));
    return CborValue::array(std::move(payload));
}

Result<CborValue> Dumper::keyed(std::string_view key, const Value& item) {
    CborValue::Array record;
    record.reserve(2);
    record.push_back(CborValue::text(std::string(key)));
    record.push_back(TRY(value(item)));
    return CborValue::array(std::move(record));
}

Result<CborValue> Dumper::dict_payload(const Value& dict) {
    const DictBuffer& buffer = dict_buffer(dict);
    std::vector<std::string_view> keys;
    keys.reserve(buffer.entries.size());
    for (const auto& [key, item] : buffer.entries)
        keys.push_back(key);
    std::sort(keys.begin(), keys.end());
    CborValue::Array payload;
    payload.reserve(keys.size());
    for (std::string_view key : keys) {
        const Value& item = buffer.entries.find(absl::string_view(key.data(), key.size()))->second;
        payload.push_back(TRY(keyed(key, item)));
    }
    return CborValue::array(std::move(payload));
}

Result<CborValue> Dumper::pair_list_payload(const Value& pairs) {
    CborValue::Array payload;
    payload.reserve(pair_list_items(pairs).size());
    for (const auto& [key, item] : pair_list_items(pairs))
        payload.push_back(TRY(keyed(key, item)));
    return CborValue::array(std::move(payload));
}

Result<CborValue> Dumper::bound_method_payload(const Value& method_value) {
    const MethodValue& method = *method_value.as<MethodValue>();
    if (method.receiver.is_null())
        return TevoCoreError::runtime("Unbound method values are not marshalable in this phase");
    Value receiver = method.receiver;
    Symbol name = method.call_name ? method.call_name : method.name;
    CborValue::Array payload;
    payload.reserve(2);
    payload.push_back(TRY(value(receiver)));
    payload.push_back(CborValue::text(name.str()));
    return CborValue::array(std::move(payload));
}

// A cell holding what has an entry of its own is written once, by the
// cell's identity; any other cell as what it holds.
Result<CborValue> Dumper::shared_cell(const Value& cell) {
    Value held = cell_content(cell);
    if (!is_composite_kind(held.kind()) && !is_code_or_method(held.kind()))
        return value(held);
    auto [id, is_new] = m_state.reserve_pointer(cell);
    if (is_new)
        TRY(entry(id, held));
    return strong_ref(id);
}

std::optional<uint32_t> Dumper::known_id(const Value& value) const {
    if (!is_shared_kind(value.kind()))
        return std::nullopt;
    return m_state.pointer_of(value);
}

// A weak slot never makes its target reachable: it refers to the target
// only when the walk has given it an id already, and holds null otherwise.
Result<CborValue> Dumper::weak_storage(const Value& slot) {
    Value target = slot.resolve_weak_value();
    bool scalar = target.is_null() || target.scalar_type_name();
    if (!is_weak_form(slot.kind()) && scalar)
        return weak_record(TRY(value(target)));
    if (target.is_null())
        return weak_record(CborValue());
    if (std::optional<uint32_t> id = known_id(target))
        return weak_record(strong_ref(*id));
    if (scalar)
        return weak_record(TRY(value(target)));
    return weak_record(CborValue());
}

Result<CborValue> Dumper::time_object(const Value& object) {
    auto [id, is_new] = m_state.reserve_pointer(object);
    if (!is_new)
        return strong_ref(id);
    const Value& state = object.as<ObjectValue>()->base;
    std::optional<double> epoch;
    std::optional<std::string> zone;
    if (state.is_number()) {
        epoch = state.as_number();
    } else if (state.is(Kind::ReadOnlyDict)) {
        const auto& entries = dict_buffer(state).entries;
        if (auto found = entries.find("epoch"); found != entries.end() && found->second.is_number())
            epoch = found->second.as_number();
        if (auto found = entries.find("timezone"); found != entries.end() && found->second.is_string())
            zone = std::string(found->second.text());
    }
    if (!epoch)
        return TevoCoreError::runtime("Time value has invalid internal epoch");
    CborValue::Array payload;
    payload.push_back(TRY(encode_number(*epoch)));
    if (zone)
        payload.push_back(CborValue::text(std::move(*zone)));
    m_state.set_object(id, ObjectKind::Time, CborValue::array(std::move(payload)));
    return strong_ref(id);
}

Result<CborValue> Dumper::path_object(const Value& object) {
    auto [id, is_new] = m_state.reserve_pointer(object);
    if (!is_new)
        return strong_ref(id);
    const Value& state = object.as<ObjectValue>()->base;
    // A path whose bytes are not UTF-8 shows another text than the one it
    // names: written as shown, it would reload as another file's name.
    if (!state.is_string() || stored_path(object, state) != state.text())
        return TevoCoreError::runtime("Path value has invalid internal path");
    m_state.set_object(id, ObjectKind::Path, CborValue::array({CborValue::text(std::string(state.text()))}));
    return strong_ref(id);
}

Result<CborValue> Dumper::object(const Value& object) {
    const ObjectValue& record = *object.as<ObjectValue>();
    if (is_native_object_of(record, "Time"))
        return time_object(object);
    if (is_native_object_of(record, "Path"))
        return path_object(object);
    if (std::optional<uint32_t> id = m_state.pointer_of(object))
        return strong_ref(*id);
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
    std::sort(names.begin(), names.end(),
              [](const FieldName& left, const FieldName& right) { return left.view() < right.view(); });
    CborValue::Array slots;
    slots.reserve(names.size());
    for (const FieldName& name : names) {
        auto* current = object.as<ObjectValue>();
        Value* field = current->find_field(name);
        Value slot = field ? *field : Value();
        bool is_weak = current->is_weak_field(name) || is_weak_form(slot.kind());
        CborValue::Array record_of_slot;
        record_of_slot.reserve(2);
        record_of_slot.push_back(CborValue::text(name.str()));
        record_of_slot.push_back(is_weak ? TRY(weak_storage(slot)) : TRY(value(slot)));
        slots.push_back(CborValue::array(std::move(record_of_slot)));
    }
    CborValue klass = TRY(user_class(class_value(*object.as<ObjectValue>())));
    CborValue::Array payload;
    payload.reserve(2);
    payload.push_back(std::move(klass));
    payload.push_back(CborValue::array(std::move(slots)));
    m_state.set_object(id, ObjectKind::Object, CborValue::array(std::move(payload)));
    return strong_ref(id);
}

Result<std::string> dump_envelope(Runtime& runtime, const Value& root) {
    Dumper dumper(runtime);
    CborValue encoded_root = TRY(dumper.value(root));
    CborValue::Array objects = TRY(dumper.state().take_object_table());
    CborValue::Array codes = TRY(dumper.state().take_code_table());
    CborValue::Array fields;
    fields.reserve(kEnvelopeFields);
    fields.push_back(CborValue::text(std::string(kMagic)));
    fields.push_back(CborValue::integer(kVersion));
    fields.push_back(CborValue::map());
    fields.push_back(std::move(encoded_root));
    fields.push_back(CborValue::array(std::move(objects)));
    fields.push_back(CborValue::array(std::move(codes)));
    CborValue envelope = CborValue::tag(cbor::kSelfDescribedTag, CborValue::array(std::move(fields)));
    std::string bytes;
    TRY(cbor::encode_item(envelope, bytes));
    TRY(cbor::check_whole_item(bytes));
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

Result<std::string> dump_value(Runtime& runtime, const Value& value) {
    Result<std::string> bytes = dump_envelope(runtime, value);
    if (!bytes.is_error() || bytes.error().must_propagate())
        return bytes;
    return TevoCoreError::thrown_exception(
        ExceptionClass::Marshalling,
        fmt::format("std/marshal.dump failed: {}", exception_text(bytes.error())));
}

} // namespace tevo::stdlib::marshal
