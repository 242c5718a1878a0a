#pragma once

// ECDSA over P-256 with SHA-256 and P-384 with SHA-384: key checks, public
// points, and signatures with the deterministic nonces of RFC 6979.

#include "runtime/platform/hashes.h"
#include "runtime/stdlib/secure/secrets.h"

#include <optional>
#include <string>
#include <string_view>

namespace tevo::stdlib::secure {

struct EcCurve {
    std::string_view algorithm; // "ecdsa-p256-sha256", "ecdsa-p384-sha384"
    std::string_view curve_oid; // the named curve of SPKI and PKCS#8
    int nid;
    size_t scalar_length; // also the field size
    platform::HashId hash;
    std::string_view display_name; // "P-256"

    size_t point_length() const { return 1 + 2 * scalar_length; }
};

inline constexpr std::string_view kEcPublicKeyOid = "1.2.840.10045.2.1";
extern const EcCurve kP256;
extern const EcCurve kP384;

// The curve of an algorithm name, if it is one of the two.
const EcCurve* ec_curve(std::string_view algorithm);

// Whether big-endian scalar bytes (any length) lie in 1 .. n-1.
bool ec_scalar_valid(const EcCurve& curve, std::string_view scalar);
// The scalar left-padded to the full field size; nothing when out of range.
std::optional<SecretBuffer> ec_full_scalar(const EcCurve& curve, std::string_view scalar);
// The SEC1 uncompressed point of scalar·G.
std::optional<std::string> ec_public_from_scalar(const EcCurve& curve, std::string_view scalar);
// A compressed or uncompressed point on the curve, as uncompressed bytes;
// nothing for bytes that are no point of the curve (or its infinity).
std::optional<std::string> ec_decode_point(const EcCurve& curve, std::string_view point);

// The DER signature of the message's digest; deterministic.
std::optional<std::string> ecdsa_sign(const EcCurve& curve, std::string_view scalar,
                                      std::string_view message);
// False for a point or signature that does not decode as well as for a
// signature that does not verify.
bool ecdsa_verify(const EcCurve& curve, std::string_view point, std::string_view message,
                  std::string_view signature);

} // namespace tevo::stdlib::secure
