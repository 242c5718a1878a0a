#pragma once

// Ed25519 (RFC 8032) and X25519 (RFC 7748) through libcrypto, with the
// checks it leaves out: whether raw Ed25519 public bytes decode to a curve
// point, and the all-zero X25519 secret it refuses to derive.

#include "runtime/stdlib/secure/secrets.h"

#include <optional>
#include <string>
#include <string_view>

namespace tevo::stdlib::secure {

inline constexpr size_t kCurve25519KeyLength = 32;
inline constexpr size_t kEd25519SignatureLength = 64;

// The public key of a 32-byte seed; nothing when libcrypto refuses.
std::optional<std::string> ed25519_public_from_seed(std::string_view seed);
// Point decompression: y below p, and x² = (y² - 1)/(d·y² + 1) a square,
// with x = 0 only when the sign bit is clear.
bool ed25519_point_valid(std::string_view public_key);
std::optional<std::string> ed25519_sign(std::string_view seed, std::string_view message);
bool ed25519_verify(std::string_view public_key, std::string_view message,
                    std::string_view signature);

// X25519(k, 9) and X25519(k, u); the scalar is clamped on a working copy.
// A peer of small order gives the all-zero secret.
std::optional<std::string> x25519_public_from_private(std::string_view private_key);
std::optional<SecretBuffer> x25519_shared_secret(std::string_view private_key,
                                                 std::string_view peer_public);

} // namespace tevo::stdlib::secure
