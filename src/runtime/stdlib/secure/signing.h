#pragma once

// Signing keys and public keys: their objects and state tables, the key
// forms, and the readers of PEM keys that TlsIdentity shares.
//
// SigningKey state: kind "private", algorithm, private (raw), public (raw).
// PublicKey state: kind "public", algorithm, public (raw); the algorithm
// may also be "x25519" (key agreement).

#include "common/result.h"
#include "runtime/stdlib/secure/secrets.h"
#include "runtime/value/value.h"

#include <string>
#include <string_view>

namespace tevo::stdlib::secure {

inline constexpr std::string_view kEd25519 = "ed25519";
inline constexpr std::string_view kX25519 = "x25519";

Value public_key_object(std::string_view algorithm, std::string_view public_key);
Value signing_key_object(std::string_view algorithm, std::string_view private_key,
                         std::string_view public_key);

struct PublicKeyState {
    std::string_view algorithm;
    std::string_view public_key;
};
Result<PublicKeyState> public_key_state(const Value& state, std::string_view label);

struct SigningKeyState {
    std::string_view algorithm;
    std::string_view private_key;
    std::string_view public_key;
};
Result<SigningKeyState> signing_key_state(const Value& state, std::string_view label);

enum class KeyForm : uint8_t { raw, pem, unsupported };
// The form of a key to import: the `format` option when it is a String,
// else raw for a BinaryString key and pem for anything else. `options` is
// a Dict or nullptr.
KeyForm key_format(const Value* key, const Value* options);
// The form to export in: raw unless `format` says "pem"; any other value
// of `format` is unsupported. Options must be a Dict or Null.
Result<KeyForm> export_format(const Value* options, std::string_view label);

// A private key read from PEM text (unencrypted PKCS#8 under "PRIVATE
// KEY"), as Ed25519, then P-256, then P-384; the public key is derived.
struct PrivateKeyMaterial {
    std::string algorithm;
    SecretBuffer private_key;
    std::string public_key;
};
Result<PrivateKeyMaterial> infer_private_key_from_pem(std::string_view text,
                                                      std::string_view label);

} // namespace tevo::stdlib::secure
