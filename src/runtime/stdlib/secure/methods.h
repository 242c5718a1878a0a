#pragma once

// Every static and object method of std/secure, as the dispatcher
// (library.cpp) reaches it. Object methods find the object's state table
// in `call.state`.

#include "runtime/stdlib/sdk/module.h"

#include <span>

namespace tevo::stdlib::secure {

// Object methods take named arguments and ignore them.

// Secure
Result<Value> secure_has(NativeCall& call);
Result<Value> secure_require(NativeCall& call);
Result<Value> secure_capabilities(NativeCall& call);

// SecureRandom and KeyDerivation
Result<Value> random_int(NativeCall& call);
Result<Value> random_bytes(NativeCall& call);
Result<Value> random_token(NativeCall& call);
Result<Value> hkdf_sha256(NativeCall& call);

// PasswordHash
Result<Value> password_hash(NativeCall& call);
Result<Value> password_hash_verify(NativeCall& call);
Result<Value> password_hash_derive_key(NativeCall& call);
Result<Value> password_hash_needs_rehash(NativeCall& call);
Result<Value> password_hash_default_algorithm(NativeCall& call);

// Cipher
Result<Value> cipher_encrypt(NativeCall& call);
Result<Value> cipher_decrypt(NativeCall& call);
Result<Value> cipher_generate_key(NativeCall& call);

// SigningKey, and the methods of SigningKey and PublicKey objects
Result<Value> signing_key_generate(NativeCall& call);
Result<Value> signing_key_import_public(NativeCall& call);
Result<Value> signing_key_import_private(NativeCall& call);
Result<Value> signing_key_sign(NativeCall& call);
Result<Value> signing_key_public_key(NativeCall& call);
Result<Value> signing_key_export_private(NativeCall& call);
Result<Value> public_key_verify(NativeCall& call);
Result<Value> public_key_export(NativeCall& call);

// KeyAgreement, and the methods of its objects
Result<Value> key_agreement_generate(NativeCall& call);
Result<Value> key_agreement_import_public(NativeCall& call);
Result<Value> key_agreement_import_private(NativeCall& call);
Result<Value> key_agreement_derive(NativeCall& call);
Result<Value> key_agreement_public_key(NativeCall& call);
Result<Value> key_agreement_export_private(NativeCall& call);

// Certificate. Its object methods check the state before they look at
// the method name: each of kCertificateMethods reads the state first, and
// certificate_unsupported_method reads it before it refuses the name.
Result<Value> certificate_parse(NativeCall& call);
Result<Value> certificate_parse_chain(NativeCall& call);
Result<Value> certificate_verify_chain(NativeCall& call);
extern const std::span<const MethodRow> kCertificateMethods;
Result<Value> certificate_unsupported_method(NativeCall& call);

// TlsIdentity, and the methods of its objects
Result<Value> tls_identity_from_pem(NativeCall& call);
Result<Value> tls_identity_from_pkcs12(NativeCall& call);
Result<Value> tls_identity_certificate(NativeCall& call);
Result<Value> tls_identity_private_key(NativeCall& call);

} // namespace tevo::stdlib::secure
