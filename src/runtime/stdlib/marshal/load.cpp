// Load, in its fixed order: the whole input checked against marshal CBOR
// and decoded; the envelope; the code table (every function, class and
// trait rebuilt before any object); a placeholder per object-table entry;
// the entries filled; the root; the objects' `__on_load__` hooks.

#include "runtime/stdlib/marshal/marshal.h"

#include "runtime/object/object.h"
#include "runtime/stdlib/marshal/cbor/cbor_codec.h"
#include "runtime/stdlib/marshal/code_table.h"
#include "runtime/stdlib/marshal/object_table.h"
#include "runtime/value/records.h"

#include <fmt/format.h>

namespace tevo::stdlib::marshal {

namespace {

constexpr std::string_view kOnLoad = "__on_load__";

TevoCoreError failure(std::string_view text) { return TevoCoreError::runtime(std::string(text)); }

Result<const CborValue::Array*> envelope_fields(const CborValue& item) {
    if (!item.is(CborValue::Type::Tag) || item.as_tag().number != cbor::kSelfDescribedTag)
        return failure("Top-level item is not tag 55799");
    const CborValue& content = *item.as_tag().content;
    if (!content.is(CborValue::Type::Array))
        return failure("Envelope must be an array");
    const CborValue::Array& fields = content.as_array();
    if (fields.size() != kEnvelopeFields)
        return failure("Envelope must contain exactly 6 fields");
    const CborValue& magic = fields[envelope_field::magic];
    if (!magic.is(CborValue::Type::Text) || magic.as_text() != kMagic)
        return failure("Envelope magic is invalid");
    const CborValue& version = fields[envelope_field::version];
    if (!version.is(CborValue::Type::Integer) || version.as_integer() != kVersion)
        return failure("Unsupported Tevo Marshal version");
    if (!fields[envelope_field::options].is(CborValue::Type::Map))
        return failure("Envelope options must be a map");
    if (!fields[envelope_field::objects].is(CborValue::Type::Array))
        return failure("Envelope object table must be an array");
    if (!fields[envelope_field::codes].is(CborValue::Type::Array))
        return failure("Envelope code table must be an array");
    return &fields;
}

Result<void> run_on_load_hooks(Runtime& runtime, const CborValue::Array& table, const Placeholders& placeholders,
                               const std::vector<bool>& reachable) {
    for (size_t id = 0; id < table.size(); ++id) {
        if (TRY(entry_kind(table[id], id)) != ObjectKind::Object || !reachable[id])
            continue;
        const Value& object = placeholders[id];
        if (!object.is(Kind::Object) || !runtime.object_has_method(*object.as<ObjectValue>(), kOnLoad))
            continue;
        Result<Value> called = runtime.call_object_method(object, kOnLoad, CallArguments{});
        if (called.is_error()) {
            if (called.error().must_propagate())
                return called.release_error();
            return failure(fmt::format("__on_load__ hook failed: {}", exception_text(called.error())));
        }
    }
    return {};
}

// What a load built but does not hand out goes, cycles between its entries
// included: everything when it fails before any hook ran, else the entries
// the root does not reach (only bytes made by hand have them; their
// objects get no `__on_load__`).
void scrub(const Placeholders& placeholders, const std::vector<bool>* keep = nullptr) {
    for (size_t id = 0; id < placeholders.size(); ++id) {
        const Value& placeholder = placeholders[id];
        if (keep && (*keep)[id])
            continue;
        if (placeholder.is(Kind::Cell)) {
            Value content = std::move(cell_content(placeholder));
        } else if (placeholder.is(Kind::Object)) {
            auto* object = placeholder.as<ObjectValue>();
            auto fields = std::move(object->fields);
            Value base = std::move(object->base);
            object->fields.clear();
        }
    }
}

Result<Value> load_envelope(Runtime& runtime, std::string_view bytes) {
    CborValue item = TRY(cbor::decode_whole_item(bytes));
    const CborValue::Array& fields = *TRY(envelope_fields(item));
    const CborValue::Array& objects = fields[envelope_field::objects].as_array();
    std::vector<Value> code_values = TRY(load_code_table(runtime, fields[envelope_field::codes].as_array()));
    Placeholders placeholders = TRY(create_object_placeholders(runtime, objects, code_values));
    Result<Value> root = [&]() -> Result<Value> {
        TRY(fill_object_placeholders(runtime, objects, placeholders));
        return decode_value(fields[envelope_field::root], placeholders, false, Context("Envelope root"));
    }();
    if (root.is_error()) {
        scrub(placeholders);
        return root;
    }
    std::vector<bool> reachable = strongly_reachable(fields[envelope_field::root], objects);
    scrub(placeholders, &reachable);
    TRY(run_on_load_hooks(runtime, objects, placeholders, reachable));
    return root;
}

} // namespace

Result<Value> load_value(Runtime& runtime, std::string_view bytes) {
    Result<Value> loaded = load_envelope(runtime, bytes);
    if (!loaded.is_error() || loaded.error().must_propagate())
        return loaded;
    return TevoCoreError::thrown_exception(
        ExceptionClass::Unmarshalling,
        fmt::format("std/marshal.load failed: {}", exception_text(loaded.error())));
}

} // namespace tevo::stdlib::marshal
