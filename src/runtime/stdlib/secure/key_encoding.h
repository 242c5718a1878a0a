#pragma once

// The DER forms of keys: SubjectPublicKeyInfo (RFC 5280, 8410) for public
// keys, PKCS#8 (RFC 5208, 5958, 5915) for private keys. Ed25519 private
// keys are written as version 2, holding the public key too; both
// versions are read.

#include "common/result.h"
#include "runtime/stdlib/secure/secrets.h"

#include <optional>
#include <string>
#include <string_view>

namespace tevo::stdlib::secure {

inline constexpr std::string_view kEd25519Oid = "1.3.101.112";

// The algorithm name ("ed25519", "ecdsa-p256-sha256", "ecdsa-p384-sha384"
// or "unsupported") and the key bits of a SubjectPublicKeyInfo's content.
// Malformed DER fails with "{label} expects DER X.509 certificate data".
struct SpkiKey {
    std::string algorithm;
    std::string key;
};
Result<SpkiKey> x509_spki(std::string_view content, std::string_view label);

// A whole SubjectPublicKeyInfo read as `algorithm`: the raw public key
// (an EC point made uncompressed, checked to be on its curve).
std::optional<std::string> public_key_from_spki(std::string_view algorithm, std::string_view der);
std::string spki_der(std::string_view algorithm, std::string_view public_key);

// A PKCS#8 PrivateKeyInfo read as `algorithm`: the Ed25519 seed, or the
// EC scalar at full field size (checked to lie in 1 .. n-1).
std::optional<SecretBuffer> private_key_from_pkcs8(std::string_view algorithm,
                                                   std::string_view der);
SecretBuffer pkcs8_der(std::string_view algorithm, std::string_view private_key,
                       std::string_view public_key);

} // namespace tevo::stdlib::secure
