// Load, in its fixed order: the whole input checked against marshal CBOR
// (text strings' UTF-8 included), then read where it lies; the envelope; the code table (every
// function, class and trait rebuilt before any object); a placeholder per object-table entry; the
// entries filled; the root; the objects' `__on_load__` hooks.

#include "runtime/object/object.h"
#include "runtime/stdlib/marshal/code_table.h"
#include "runtime/stdlib/marshal/marshal.h"
#include "runtime/stdlib/marshal/object_table.h"
#include "runtime/value/records.h"

#include <fmt/format.h>

namespace tevo::stdlib::marshal {

namespace {

constexpr std::string_view kOnLoad = "__on_load__";

TevoCoreError failure(std::string_view text) {
    return TevoCoreError::runtime(std::string(text));
}

// What the envelope holds besides its magic, version and options.
struct Envelope {
    ItemView root;
    ObjectTable objects;
    ArrayView codes;
};

// The envelope's fields, checked in order. The codec admits tag 55799
// only, and only at the top.
Result<Envelope> read_envelope(const ItemView& item) {
    if (!item.is(CborValue::Type::Tag))
        return failure("Top-level item is not tag 55799");
    ItemView content = item.tag_content();
    if (!content.is(CborValue::Type::Array))
        return failure("Envelope must be an array");
    if (content.as_array().size() != kEnvelopeFields)
        return failure("Envelope must contain exactly 6 fields");
    auto field = content.as_array().begin();
    ItemView magic = *field;
    if (!magic.is(CborValue::Type::Text) || magic.as_text() != kMagic)
        return failure("Envelope magic is invalid");
    ItemView version = *++field;
    if (!version.is(CborValue::Type::Integer) || version.as_integer() != kVersion)
        return failure("Unsupported Tevo Marshal version");
    if (!(*++field).is(CborValue::Type::Map))
        return failure("Envelope options must be a map");
    ItemView root = *++field;
    ItemView objects = *++field;
    if (!objects.is(CborValue::Type::Array))
        return failure("Envelope object table must be an array");
    ObjectTable table(objects.as_array());
    ItemView codes = table.entries.item_after();
    if (!codes.is(CborValue::Type::Array))
        return failure("Envelope code table must be an array");
    return Envelope{root, std::move(table), codes.as_array()};
}

Result<void> run_on_load_hooks(CodeRuntime& runtime, const ObjectTable& table,
                               const Placeholders& placeholders,
                               const std::vector<bool>& reachable) {
    for (size_t id = 0; id < table.size(); ++id) {
        if (table.kinds[id] != ObjectKind::Object || !reachable[id])
            continue;
        const Value& object = placeholders[id];
        if (!object.is(Kind::Object) ||
            !runtime.object_has_method(*object.as<ObjectValue>(), kOnLoad))
            continue;
        Result<Value> called = runtime.call_object_method(object, kOnLoad, CallArguments{});
        if (called.is_error()) {
            if (called.error().must_propagate())
                return called.release_error();
            return failure(
                fmt::format("__on_load__ hook failed: {}", exception_text(called.error())));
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

Result<Value> load_envelope(CodeRuntime& runtime, std::string_view bytes) {
    Envelope envelope = TRY(read_envelope(TRY(cbor::checked_whole_item(bytes))));
    ObjectTable& objects = envelope.objects;
    std::vector<Value> code_values = TRY(load_code_table(runtime, envelope.codes));
    Placeholders placeholders = TRY(create_object_placeholders(runtime, objects, code_values));
    Result<Value> root = [&]() -> Result<Value> {
        TRY(fill_object_placeholders(runtime, objects, placeholders));
        return decode_value(envelope.root, placeholders, false, Context("Envelope root"));
    }();
    if (root.is_error()) {
        scrub(placeholders);
        return root;
    }
    std::vector<bool> reachable = strongly_reachable(envelope.root, objects);
    scrub(placeholders, &reachable);
    TRY(run_on_load_hooks(runtime, objects, placeholders, reachable));
    return root;
}

} // namespace

Result<Value> load_value(NativeRuntime& runtime, std::string_view bytes) {
    CodeRuntime code_runtime(runtime);
    Result<Value> loaded = load_envelope(code_runtime, bytes);
    if (!loaded.is_error() || loaded.error().must_propagate())
        return loaded;
    return TevoCoreError::thrown_exception(
        ExceptionClass::Unmarshalling,
        fmt::format("std/marshal.load failed: {}", exception_text(loaded.error())));
}

} // namespace tevo::stdlib::marshal
