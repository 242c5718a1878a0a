#pragma once

// The TLS options of a request: checked and turned into PEM texts while
// the request is prepared, then checked against OpenSSL before anything
// is sent.

#include "common/result.h"
#include "runtime/stdlib/net_http/transfer.h"
#include "runtime/value/value.h"

#include <optional>
#include <string>
#include <string_view>

namespace tevo::stdlib::net_http {

struct TlsIdentitySpec {
    std::string cert_pem; // the client certificate, then its chain
    std::string key_pem;
    TlsIdentitySpec() = default;
    TlsIdentitySpec(TlsIdentitySpec&&) = default;
    TlsIdentitySpec& operator=(TlsIdentitySpec&&) = default;
    ~TlsIdentitySpec();
};

// tls_server_name and tls_ciphers: only Null passes.
Result<void> refuse_unsupported(const Value* value, std::string_view option);

// Null: none; a TlsIdentity object: its certificate chain and key.
Result<std::optional<TlsIdentitySpec>> read_tls_identity(const Value& value);

// A Certificate, PEM text, or an Array of these, as one PEM text.
Result<std::string> tls_ca_pem(const Value& value, std::string_view option);

// Null: none; "tls1.2" or "tls1.3" in any letter case.
Result<std::optional<TlsVersion>> read_tls_min_version(const Value& value);

// The bundle parsed as PEM certificates, at least one; else "std/net/http
// tls_ca failed: {}".
Result<void> check_ca_bundle(std::string_view pem);

// The identity's key as unencrypted PKCS#8 PEM, once it is known to match
// the first certificate. No pass phrase is ever asked for.
Result<std::string> identity_key_pkcs8(const TlsIdentitySpec& identity);

} // namespace tevo::stdlib::net_http
