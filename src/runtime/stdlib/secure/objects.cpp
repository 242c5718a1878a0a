/*
 * Builds and reads the script objects of std/secure, whose data sits in a Dict held as the
 * object's base value. native_object moves a state table into such a Dict under a fixed class
 * shape, object_state finds it again by class name, and redacted_text renders it with the secret
 * entries masked.
 */
#include "runtime/stdlib/secure/objects.h"

#include "runtime/object/object.h"
#include "runtime/stdlib/sdk/native_object.h"
#include "runtime/stdlib/secure/arguments.h"
#include "runtime/value/records.h"

namespace tevo::stdlib::secure {

namespace {

// Each shape is built once, on the first call, and shared by later objects of that class. An
// unlisted name falls through to TlsIdentity, so a new class needs its own branch.
const NativeClassShape& shape_of(std::string_view class_name) {
    static const NativeClassShape kPublicKey("PublicKey");
    static const NativeClassShape kSigningKey("SigningKey");
    static const NativeClassShape kKeyAgreement("KeyAgreement");
    static const NativeClassShape kCertificate("Certificate");
    static const NativeClassShape kTlsIdentity("TlsIdentity");
    if (class_name == "PublicKey")
        return kPublicKey;
    if (class_name == "SigningKey")
        return kSigningKey;
    if (class_name == "KeyAgreement")
        return kKeyAgreement;
    if (class_name == "Certificate")
        return kCertificate;
    return kTlsIdentity;
}

// Must match the keys under which state tables store secrets; a new secret entry has to be added
// here to be masked.
constexpr std::string_view kSecretEntries[] = {"private", "key_pem", "password"};

} // namespace

Value native_object(std::string_view class_name, StateTable state) {
    auto* table = new DictBuffer();
    // If a key occurs twice, the later value wins.
    for (auto& [key, value] : state)
        table->entries.insert_or_assign(std::string(key), std::move(value));
    return make_native_object(shape_of(class_name), {}, make_dict(Kind::Dict, table));
}

// The result points into the object itself, so it is usable only while that object lives.
const Value* object_state(const Value& value, std::string_view class_name) {
    const Value& object = through_cells(value);
    if (!object.is(Kind::Object))
        return nullptr;
    const ObjectValue& record = *object.as<ObjectValue>();
    if (record.klass->name.view() != class_name || record.base.is_null())
        return nullptr;
    return &record.base;
}

Value redacted_text(const Value& state) {
    const Value& table = through_cells(state);
    if (!table.is(Kind::Dict))
        return Value::string(table.render());
    // Masks a copy, since the object's methods still need the real values.
    auto* copy = new DictBuffer();
    for (const auto& [key, value] : dict_buffer(table).entries) {
        bool secret = false;
        for (std::string_view name : kSecretEntries)
            secret = secret || key == name;
        copy->entries.insert_or_assign(key, secret ? Value::string("<redacted>") : value);
    }
    return Value::string(make_dict(Kind::Dict, copy).render());
}

} // namespace tevo::stdlib::secure
