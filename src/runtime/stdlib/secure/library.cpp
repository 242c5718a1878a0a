// The rows of std/secure: its twelve classes, the static methods of nine
// of them with their `_async` twins, and the methods of its five kinds of
// object.

#include "runtime/platform/openssl_library.h"
#include "runtime/stdlib/sdk/services.h"
#include "runtime/stdlib/secure/methods.h"
#include "runtime/stdlib/secure/objects.h"
#include "runtime/stdlib/secure/secure_library.h"
#include "runtime/stdlib/secure/state_tables.h"

#include <array>
#include <utility>

namespace tevo::stdlib::secure {

namespace {

// An `_async` twin does its plain method's work at once: its value comes
// back in a Task already fulfilled, its error at the call.
template <NativeEntry Plain>
Result<Value> async_twin(NativeCall& call) {
    Value value = TRY(Plain(call));
    return call.runtime.task_resolved(std::move(value));
}

// The static methods of a class whose work is OpenSSL's bind it first, so
// that a missing library fails the call that needs it. Its objects come
// only from these methods.
template <const auto& Rows, size_t Index>
Result<Value> after_libcrypto(NativeCall& call) {
    TRY(platform::require_libcrypto());
    return Rows[Index].entry(call);
}

template <const auto& Rows>
constexpr auto kWithLibcrypto = []<size_t... Index>(std::index_sequence<Index...>) {
    return std::array{
        MethodRow{Rows[Index].name, after_libcrypto<Rows, Index>, Rows[Index].named}...};
}
(std::make_index_sequence<std::size(Rows)>());

// The display text of objects that hold secrets.
Result<Value> redacted_display(NativeCall& call) {
    return redacted_text(*call.state);
}

constexpr MethodRow kSecure[] = {
    {"has", secure_has},
    {"require", secure_require},
    {"capabilities", secure_capabilities},
};
constexpr MethodRow kSecureRandom[] = {
    {"int", random_int},
    {"bytes", random_bytes},
    {"token", random_token},
};
constexpr MethodRow kKeyDerivation[] = {
    {"hkdf_sha256", hkdf_sha256},
    {"hkdf_sha256_async", async_twin<hkdf_sha256>},
};
constexpr MethodRow kPasswordHash[] = {
    {"hash", password_hash},
    {"hash_async", async_twin<password_hash>},
    {"verify", password_hash_verify},
    {"verify_async", async_twin<password_hash_verify>},
    {"derive_key", password_hash_derive_key},
    {"derive_key_async", async_twin<password_hash_derive_key>},
    {"needs_rehash", password_hash_needs_rehash},
    {"default_algorithm", password_hash_default_algorithm},
};
constexpr MethodRow kCipher[] = {
    {"encrypt", cipher_encrypt},           {"encrypt_async", async_twin<cipher_encrypt>},
    {"decrypt", cipher_decrypt},           {"decrypt_async", async_twin<cipher_decrypt>},
    {"generate_key", cipher_generate_key},
};
constexpr MethodRow kKeyAgreement[] = {
    {"generate", key_agreement_generate},
    {"generate_async", async_twin<key_agreement_generate>},
    {"import_public", key_agreement_import_public},
    {"import_public_async", async_twin<key_agreement_import_public>},
    {"import_private", key_agreement_import_private},
    {"import_private_async", async_twin<key_agreement_import_private>},
};
constexpr MethodRow kSigningKey[] = {
    {"generate", signing_key_generate},
    {"generate_async", async_twin<signing_key_generate>},
    {"import_public", signing_key_import_public},
    {"import_public_async", async_twin<signing_key_import_public>},
    {"import_private", signing_key_import_private},
    {"import_private_async", async_twin<signing_key_import_private>},
};
constexpr MethodRow kCertificate[] = {
    {"parse", certificate_parse},
    {"parse_chain", certificate_parse_chain},
    {"verify_chain", certificate_verify_chain},
};
constexpr MethodRow kTlsIdentity[] = {
    {"from_pem", tls_identity_from_pem},
    {"from_pkcs12", tls_identity_from_pkcs12},
};

// `to_String` gives the display text of the objects that hold secrets.
constexpr MethodRow kPublicKeyObject[] = {
    {"verify", public_key_verify, kPassed},
    {"verify_async", async_twin<public_key_verify>, kPassed},
    {"export", public_key_export, kPassed},
};
constexpr MethodRow kSigningKeyObject[] = {
    {"sign", signing_key_sign, kPassed},
    {"sign_async", async_twin<signing_key_sign>, kPassed},
    {"public_key", signing_key_public_key, kPassed},
    {"export_private", signing_key_export_private, kPassed},
    {"to_String", redacted_display, kPassed},
};
constexpr MethodRow kKeyAgreementObject[] = {
    {"derive", key_agreement_derive, kPassed},
    {"derive_async", async_twin<key_agreement_derive>, kPassed},
    {"public_key", key_agreement_public_key, kPassed},
    {"export_private", key_agreement_export_private, kPassed},
    {"to_String", redacted_display, kPassed},
};
constexpr MethodRow kTlsIdentityObject[] = {
    {"certificate", tls_identity_certificate, kPassed},
    {"private_key", tls_identity_private_key, kPassed},
    {"to_String", redacted_display, kPassed},
};

// Every static call on a class with static methods, and every method call
// on the module's objects, is the module's: an unknown name fails with the
// error of its class. Certificate objects check their state before they
// refuse the name. PrivateKey, PublicKey and SealedBox have no static
// methods.
const ClassRows kClasses[] = {
    {.name = "Secure",
     .static_methods = kSecure,
     .unlisted_static_methods = Unlisted::RuntimeError},
    {.name = "SecureRandom",
     .static_methods = kSecureRandom,
     .unlisted_static_methods = Unlisted::RuntimeError},
    {.name = "PasswordHash",
     .static_methods = kWithLibcrypto<kPasswordHash>,
     .unlisted_static_methods = Unlisted::RuntimeError},
    {.name = "KeyDerivation",
     .static_methods = kWithLibcrypto<kKeyDerivation>,
     .unlisted_static_methods = Unlisted::RuntimeError},
    {.name = "Cipher",
     .static_methods = kWithLibcrypto<kCipher>,
     .unlisted_static_methods = Unlisted::RuntimeError},
    {.name = "KeyAgreement",
     .static_methods = kWithLibcrypto<kKeyAgreement>,
     .methods = kKeyAgreementObject,
     .unlisted_methods = Unlisted::RuntimeError,
     .unlisted_static_methods = Unlisted::RuntimeError},
    {.name = "SigningKey",
     .static_methods = kWithLibcrypto<kSigningKey>,
     .methods = kSigningKeyObject,
     .unlisted_methods = Unlisted::RuntimeError,
     .unlisted_static_methods = Unlisted::RuntimeError},
    {.name = "Certificate",
     .static_methods = kWithLibcrypto<kCertificate>,
     .methods = kCertificateMethods,
     .other_methods = certificate_unsupported_method,
     .unlisted_static_methods = Unlisted::RuntimeError},
    {.name = "PrivateKey"},
    {.name = "PublicKey", .methods = kPublicKeyObject, .unlisted_methods = Unlisted::RuntimeError},
    {.name = "SealedBox"},
    {.name = "TlsIdentity",
     .static_methods = kWithLibcrypto<kTlsIdentity>,
     .methods = kTlsIdentityObject,
     .unlisted_methods = Unlisted::RuntimeError,
     .unlisted_static_methods = Unlisted::RuntimeError},
};

constexpr CertificateService kCertificateService{.pem_of_state = certificate_pem_of_state};
constexpr Services kProvided{.certificates = &kCertificateService};

const ImportPath kPaths[] = {{.path = "std/secure", .classes = kClasses, .provides = &kProvided}};

} // namespace

std::span<const ImportPath> import_paths() {
    return kPaths;
}

} // namespace tevo::stdlib::secure
