// What std/secure shows scripts and the dispatchers: its twelve class
// names, the static methods of nine of them with their `_async` twins,
// and the methods of its five kinds of object.

#include "runtime/stdlib/secure/secure_library.h"

#include "runtime/stdlib/secure/methods.h"
#include "runtime/stdlib/secure/objects.h"

#include <fmt/format.h>

#include <span>

namespace tevo::stdlib::secure {

namespace {

// An `_async` twin does its plain method's work at once: its value comes
// back in a Task already fulfilled, its error at the call.
template <NativeEntry Plain>
Result<Value> async_twin(NativeCall& call) {
    Value value = TRY(Plain(call));
    return call.runtime.task_resolved(std::move(value));
}

Result<Value> unsupported_method(NativeCall& call) {
    return TevoCoreError::runtime(
        fmt::format("unsupported method '{}' for {}", call.name, call.class_name));
}

// The display text of objects that hold secrets.
Result<Value> redacted_display(NativeCall& call) { return redacted_text(*call.state); }

using Rows = std::span<const NativeFunctionRow>;

constexpr NativeFunctionRow kSecure[] = {
    {"has", secure_has},
    {"require", secure_require},
    {"capabilities", secure_capabilities},
};
constexpr NativeFunctionRow kSecureRandom[] = {
    {"int", random_int},
    {"bytes", random_bytes},
    {"token", random_token},
};
constexpr NativeFunctionRow kKeyDerivation[] = {
    {"hkdf_sha256", hkdf_sha256},
    {"hkdf_sha256_async", async_twin<hkdf_sha256>},
};
constexpr NativeFunctionRow kPasswordHash[] = {
    {"hash", password_hash},
    {"hash_async", async_twin<password_hash>},
    {"verify", password_hash_verify},
    {"verify_async", async_twin<password_hash_verify>},
    {"derive_key", password_hash_derive_key},
    {"derive_key_async", async_twin<password_hash_derive_key>},
    {"needs_rehash", password_hash_needs_rehash},
    {"default_algorithm", password_hash_default_algorithm},
};
constexpr NativeFunctionRow kCipher[] = {
    {"encrypt", cipher_encrypt},
    {"encrypt_async", async_twin<cipher_encrypt>},
    {"decrypt", cipher_decrypt},
    {"decrypt_async", async_twin<cipher_decrypt>},
    {"generate_key", cipher_generate_key},
};
constexpr NativeFunctionRow kKeyAgreement[] = {
    {"generate", key_agreement_generate},
    {"generate_async", async_twin<key_agreement_generate>},
    {"import_public", key_agreement_import_public},
    {"import_public_async", async_twin<key_agreement_import_public>},
    {"import_private", key_agreement_import_private},
    {"import_private_async", async_twin<key_agreement_import_private>},
};
constexpr NativeFunctionRow kSigningKey[] = {
    {"generate", signing_key_generate},
    {"generate_async", async_twin<signing_key_generate>},
    {"import_public", signing_key_import_public},
    {"import_public_async", async_twin<signing_key_import_public>},
    {"import_private", signing_key_import_private},
    {"import_private_async", async_twin<signing_key_import_private>},
};
constexpr NativeFunctionRow kCertificate[] = {
    {"parse", certificate_parse},
    {"parse_chain", certificate_parse_chain},
    {"verify_chain", certificate_verify_chain},
};
constexpr NativeFunctionRow kTlsIdentity[] = {
    {"from_pem", tls_identity_from_pem},
    {"from_pkcs12", tls_identity_from_pkcs12},
};

struct ClassRows {
    std::string_view name;
    Rows methods;
};

// The classes with static methods; PrivateKey, PublicKey and SealedBox
// have none.
constexpr ClassRows kClassMethods[] = {
    {"Secure", kSecure},         {"SecureRandom", kSecureRandom}, {"PasswordHash", kPasswordHash},
    {"KeyDerivation", kKeyDerivation}, {"Cipher", kCipher},       {"KeyAgreement", kKeyAgreement},
    {"SigningKey", kSigningKey}, {"Certificate", kCertificate},   {"TlsIdentity", kTlsIdentity},
};

constexpr std::string_view kExportedClasses[] = {
    "Secure",     "SecureRandom", "PasswordHash", "KeyDerivation", "Cipher",    "KeyAgreement",
    "SigningKey", "Certificate",  "PrivateKey",   "PublicKey",     "SealedBox", "TlsIdentity",
};

// Object methods. Certificate objects have their own finder, which checks
// the state before the name. `to_String` gives the display text of the
// objects that hold secrets.
constexpr NativeFunctionRow kPublicKeyObject[] = {
    {"verify", public_key_verify},
    {"verify_async", async_twin<public_key_verify>},
    {"export", public_key_export},
};
constexpr NativeFunctionRow kSigningKeyObject[] = {
    {"sign", signing_key_sign},
    {"sign_async", async_twin<signing_key_sign>},
    {"public_key", signing_key_public_key},
    {"export_private", signing_key_export_private},
    {"to_String", redacted_display},
};
constexpr NativeFunctionRow kKeyAgreementObject[] = {
    {"derive", key_agreement_derive},
    {"derive_async", async_twin<key_agreement_derive>},
    {"public_key", key_agreement_public_key},
    {"export_private", key_agreement_export_private},
    {"to_String", redacted_display},
};
constexpr NativeFunctionRow kTlsIdentityObject[] = {
    {"certificate", tls_identity_certificate},
    {"private_key", tls_identity_private_key},
    {"to_String", redacted_display},
};
constexpr ClassRows kObjectMethods[] = {
    {"PublicKey", kPublicKeyObject},
    {"SigningKey", kSigningKeyObject},
    {"KeyAgreement", kKeyAgreementObject},
    {"TlsIdentity", kTlsIdentityObject},
};

template <size_t N>
const ClassRows* class_rows(const ClassRows (&classes)[N], std::string_view class_name) {
    for (const ClassRows& rows : classes)
        if (rows.name == class_name)
            return &rows;
    return nullptr;
}

NativeEntry entry_of(Rows rows, std::string_view method) {
    for (const NativeFunctionRow& row : rows)
        if (row.name == method)
            return row.entry;
    return nullptr;
}

ExportTable exports_of_path(std::string_view) { return exports(); }

// A class of the module answers every method name: the names it lacks
// with the error of its class.
NativeEntry find_class_method(std::string_view class_name, std::string_view method) {
    const ClassRows* rows = class_rows(kClassMethods, class_name);
    if (!rows)
        return nullptr;
    NativeEntry entry = entry_of(rows->methods, method);
    return entry ? entry : unsupported_method;
}

bool has_class_method(std::string_view class_name, std::string_view method) {
    const ClassRows* rows = class_rows(kClassMethods, class_name);
    return rows && entry_of(rows->methods, method);
}

NativeEntry find_object_method(std::string_view class_name, std::string_view method) {
    if (class_name == "Certificate") {
        NativeEntry entry = certificate_method(method);
        return entry ? entry : certificate_unsupported_method;
    }
    const ClassRows* rows = class_rows(kObjectMethods, class_name);
    if (!rows)
        return nullptr;
    NativeEntry entry = entry_of(rows->methods, method);
    return entry ? entry : unsupported_method;
}

bool has_object_method(std::string_view class_name, std::string_view method) {
    if (class_name == "Certificate")
        return certificate_method(method) != nullptr;
    const ClassRows* rows = class_rows(kObjectMethods, class_name);
    return rows && entry_of(rows->methods, method);
}

} // namespace

ExportTable exports() {
    ExportTable table;
    for (std::string_view name : kExportedClasses)
        table.insert_or_assign(std::string(name), Value::builtin_class(name));
    return table;
}

const NativeLibrary library = {
    .exports = exports_of_path,
    .find_class_method = find_class_method,
    .find_object_method = find_object_method,
    .has_class_method = has_class_method,
    .has_object_method = has_object_method,
};

} // namespace tevo::stdlib::secure
