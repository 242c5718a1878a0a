/*
 * Reads TLS options from script values and checks them with OpenSSL. The work has two stages:
 * first values become PEM text or a version, with wrong types refused, then the bundle and the key
 * pair are parsed so that a damaged one fails before sending. Both parsing functions load
 * libcrypto first and empty OpenSSL's error queue before they start, because that queue later
 * tells why parsing stopped.
 */
#include "runtime/stdlib/net_http/tls_options.h"

#include "common/ascii.h"
#include "runtime/object/object.h"
#include "runtime/platform/openssl_library.h"
#include "runtime/stdlib/net_http/http_objects.h"
#include "runtime/stdlib/sdk/sdk.h"

#include <fmt/format.h>
#include <memory>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <string.h>

namespace tevo::stdlib::net_http {

namespace {

constexpr std::string_view kIdentityOption = "std/net/http tls_identity";

// The base value of an object of the class named `class_name`; null for
// an object without one. Nothing for any other value.
std::optional<const Value*> object_base(const Value& value, std::string_view class_name) {
    if (!value.is(Kind::Object))
        return std::nullopt;
    const auto* record = value.as<ObjectValue>();
    if (!record->klass || record->klass->name.str() != class_name)
        return std::nullopt;
    return record->base.is_null() ? nullptr : &record->base;
}

// OpenSSL's reason for the latest failure, its error queue emptied.
std::string openssl_reason(std::string_view fallback) {
    // The reason must be fetched before the queue is cleared, and clearing keeps it from being
    // taken for the cause of a later failure. ERR_error_string_n cuts the text to the buffer and
    // ends it with a zero.
    unsigned long code = ERR_peek_last_error();
    ERR_clear_error();
    if (code == 0)
        return std::string(fallback);
    char text[256];
    ERR_error_string_n(code, text, sizeof text);
    return text;
}

struct BioDeleter {
    void operator()(BIO* bio) const { BIO_free(bio); }
};
struct X509Deleter {
    void operator()(X509* certificate) const { X509_free(certificate); }
};
struct KeyDeleter {
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
using Bio = std::unique_ptr<BIO, BioDeleter>;

// OpenSSL reads the caller's bytes in place without copying them, so the text has to outlive the
// returned BIO.
Bio memory_bio(std::string_view text) {
    return Bio(BIO_new_mem_buf(text.data(), static_cast<int>(text.size())));
}

// Never a prompt on the terminal: an encrypted key is simply unreadable.
int no_pass_phrase(char*, int, int, void*) {
    return -1;
}

} // namespace

TlsIdentitySpec::~TlsIdentitySpec() {
    // Unlike a plain memset before destruction, explicit_bzero is not optimised away. Declaring
    // this destructor suppresses the implicit moves, which is why the struct defaults them
    // explicitly.
    explicit_bzero(key_pem.data(), key_pem.size());
}

Result<void> refuse_unsupported(const Value* value, std::string_view option) {
    if (!value || value->is_null())
        return {};
    return TevoCoreError::thrown(
        fmt::format("std/net/http {} is not supported by this HTTP client", option));
}

// Null means no identity, another type is a type error, and a TlsIdentity whose base is missing or
// no dict is reported as broken state.
Result<std::optional<TlsIdentitySpec>> read_tls_identity(const Value& value) {
    if (value.is_null())
        return std::optional<TlsIdentitySpec>();
    std::optional<const Value*> base = object_base(value, "TlsIdentity");
    if (!base)
        return TevoCoreError::thrown_exception(
            ExceptionClass::Type, fmt::format("{} expects TlsIdentity", kIdentityOption));
    if (!*base || !as_dict(**base))
        return TevoCoreError::runtime("TlsIdentity internal state missing");
    const Value& state = **base;
    TlsIdentitySpec identity;
    // The full chain is preferred. When that field cannot be read its error is dropped and the
    // single certificate is tried, so a failure of both reports cert_pem.
    Result<std::string> chain = string_field(state, "chain_pem", kIdentityOption);
    identity.cert_pem = chain.is_error() ? TRY(string_field(state, "cert_pem", kIdentityOption))
                                         : std::move(chain.value());
    identity.key_pem = TRY(string_field(state, "key_pem", kIdentityOption));
    return std::optional<TlsIdentitySpec>(std::move(identity));
}

// Arrays are handled by recursion, so they may be nested, and the texts are joined in element
// order. The first bad element ends the whole call with its error. An empty Array gives empty
// text, which SpecReader treats like no tls_ca.
Result<std::string> tls_ca_pem(const Value& value, std::string_view option) {
    if (value.is_string()) {
        // Only a quick look for the marker; whether the certificates parse is left to
        // check_ca_bundle.
        if (value.text().find("-----BEGIN CERTIFICATE-----") == std::string_view::npos)
            return TevoCoreError::thrown(fmt::format("{} expects PEM certificate text", option));
        return std::string(value.text());
    }
    if (through_cells(value).is(Kind::Array)) {
        std::string joined;
        for (const Value& element : array_items(through_cells(value)))
            joined += TRY(tls_ca_pem(through_cells(element), option));
        return joined;
    }
    if (std::optional<const Value*> base = object_base(value, "Certificate")) {
        // Without std/secure no Certificate has a state it would read.
        const CertificateService* certificates = services().certificates;
        if (*base && certificates)
            if (std::optional<std::string> pem = certificates->pem_of_state(**base))
                return std::move(*pem);
        return TevoCoreError::runtime("Certificate internal state missing");
    }
    return TevoCoreError::thrown_exception(
        ExceptionClass::Type, fmt::format("{} expects Certificate, String PEM, or Array, got {}",
                                          option, value.type_name()));
}

Result<std::optional<TlsVersion>> read_tls_min_version(const Value& value) {
    if (value.is_null())
        return std::optional<TlsVersion>();
    std::string text = ascii::lowered(render_string(value));
    if (text == "tls1.2")
        return std::optional(TlsVersion::tls1_2);
    if (text == "tls1.3")
        return std::optional(TlsVersion::tls1_3);
    return TevoCoreError::thrown("std/net/http tls_min_version must be 'tls1.2' or 'tls1.3'");
}

// Reads certificates until none is left, then judges from OpenSSL's last error whether the text
// simply ended. Two intact certificates give a count of 2 and "no start line" on the third read,
// which passes; if the third is damaged, the last error is a different one and the bundle is
// refused.
Result<void> check_ca_bundle(std::string_view pem) {
    TRY(platform::require_libcrypto());
    ERR_clear_error();
    Bio bio = memory_bio(pem);
    size_t count = 0;
    while (std::unique_ptr<X509, X509Deleter> certificate{
        PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr)})
        ++count;
    // The end of the text ends the loop with "no start line"; anything
    // else is a damaged certificate.
    unsigned long last = ERR_peek_last_error();
    bool clean_end =
        ERR_GET_LIB(last) == ERR_LIB_PEM && ERR_GET_REASON(last) == PEM_R_NO_START_LINE;
    // The count matters as well: text without any certificate also ends with "no start line" and
    // must still fail.
    if (count > 0 && (last == 0 || clean_end)) {
        ERR_clear_error();
        return {};
    }
    // The queue is left filled up to here because openssl_reason takes the message from it.
    return TevoCoreError::thrown(fmt::format("std/net/http tls_ca failed: {}",
                                             openssl_reason("no certificate in the bundle")));
}

Result<std::string> identity_key_pkcs8(const TlsIdentitySpec& identity) {
    TRY(platform::require_libcrypto());
    ERR_clear_error();
    Bio key_in = memory_bio(identity.key_pem);
    std::unique_ptr<EVP_PKEY, KeyDeleter> key(
        PEM_read_bio_PrivateKey(key_in.get(), nullptr, no_pass_phrase, nullptr));
    // A secure-memory BIO holds the written key, so the plain text stays in OpenSSL's secure heap
    // where one is set up.
    Bio key_out(BIO_new(BIO_s_secmem()));
    // A null cipher makes the output unencrypted. Any failure here gives one fixed message, and
    // OpenSSL's reason is discarded.
    if (!key || !key_out ||
        PEM_write_bio_PKCS8PrivateKey(key_out.get(), key.get(), nullptr, nullptr, 0, nullptr,
                                      nullptr) != 1) {
        ERR_clear_error();
        return TevoCoreError::thrown("std/net/http tls_identity private key failed");
    }
    Bio cert_in = memory_bio(identity.cert_pem);
    std::unique_ptr<X509, X509Deleter> certificate(
        PEM_read_bio_X509(cert_in.get(), nullptr, nullptr, nullptr));
    // Only the first certificate in the text is read and compared, so the client's own must
    // precede its chain. The fallback text covers a failure that left no OpenSSL error.
    if (!certificate || X509_check_private_key(certificate.get(), key.get()) != 1)
        return TevoCoreError::thrown(fmt::format("std/net/http tls_identity failed: {}",
                                                 openssl_reason("the certificate cannot be read")));
    ERR_clear_error();
    char* data = nullptr;
    // The pointer leads into the BIO's own buffer, so the bytes are copied before key_out is
    // released. The caller stores the copy in TransferRequest, whose destructor wipes it.
    long size = BIO_get_mem_data(key_out.get(), &data);
    return std::string(data, static_cast<size_t>(size));
}

} // namespace tevo::stdlib::net_http
