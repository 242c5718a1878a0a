#pragma once

// The state tables of Certificate and TlsIdentity objects. The HTTP
// client reads a TlsIdentity's table too, and a Certificate's PEM through
// the SDK's CertificateService.
// A table is the object's base value, a Dict; find it with object_state.
//
// Certificate: der (BinaryString, as given), subject, issuer, serial
// (Strings), not_before, not_after (Numbers, seconds since 1970),
// public_algorithm ("ed25519", "ecdsa-p256-sha256", "ecdsa-p384-sha384"
// or "unsupported") and public_key (BinaryString, the key's bits).
//
// TlsIdentity: cert_pem (the leaf as PEM), key_pem (PEM private key text,
// encrypted when password is not empty), chain_pem (the leaf followed by
// any further certificates, as PEM), password, source ("pem" or
// "pkcs12"); all Strings.

#include "common/result.h"
#include "runtime/stdlib/secure/objects.h"
#include "runtime/stdlib/secure/secrets.h"
#include "runtime/value/value.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tevo::stdlib::secure {

struct CertificateState {
    std::string der;
    std::string subject;
    std::string issuer;
    std::string serial;
    int64_t not_before = 0;
    int64_t not_after = 0;
    std::string public_algorithm;
    std::string public_key;
};

// The fields of a certificate's DER; the signature is not checked. Fails
// with "{label} expects DER X.509 certificate data".
Result<CertificateState> parse_x509_der(std::string_view der, std::string_view label);
Value certificate_object(const CertificateState& state);
// A Certificate state table checked entry by entry (label: the method's).
Result<CertificateState> certificate_state(const Value& state, std::string_view label);
// The DER of a Certificate object, or "TypeException: {label} expects
// Certificate" for any other value.
Result<std::string> certificate_der_arg(const Value& value, std::string_view label);

// The DER of each "CERTIFICATE" block of PEM text, in order; "{label}
// expects PEM certificate text" when there is none or one is damaged.
Result<std::vector<std::string>> certificate_pem_blocks(std::string_view text,
                                                        std::string_view label);
std::string certificate_der_to_pem(std::string_view der);
// The PEM of the DER a Certificate state table holds; nothing when it
// holds none (what the HTTP client's trust roots take, as a service).
std::optional<std::string> certificate_pem_of_state(const Value& state);

// cert_pem, key_pem and password are checked; chain_pem is taken when it
// is a String (the TLS clients present it) and left empty otherwise.
struct TlsIdentityState {
    std::string cert_pem;
    SecretBuffer key_pem;
    SecretBuffer password;
    std::string chain_pem;
};
Result<TlsIdentityState> tls_identity_state(const Value& state, std::string_view label);

} // namespace tevo::stdlib::secure
