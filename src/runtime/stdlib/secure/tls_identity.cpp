// TlsIdentity: a client certificate with its private key (and further
// certificates to present), from PEM text or a PKCS#12 bundle.

#include "common/utf8.h"
#include "runtime/stdlib/secure/arguments.h"
#include "runtime/stdlib/secure/methods.h"
#include "runtime/stdlib/secure/openssl_handles.h"
#include "runtime/stdlib/secure/signing.h"
#include "runtime/stdlib/secure/state_tables.h"

#include <climits>
#include <cstdlib>
#include <cstring>
#include <fmt/format.h>
#include <mutex>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/provider.h>

namespace tevo::stdlib::secure {

namespace {

// The entry names are the ones tls_identity_state looks up, so a change to either has to be made
// in both. The key and the password go through secret_value, the other entries are plain Strings.
Value tls_identity_object(std::string_view cert_pem, std::string_view key_pem,
                          std::string_view password, std::string_view chain_pem,
                          std::string_view source) {
    return native_object("TlsIdentity", {{"cert_pem", Value::string(cert_pem)},
                                         {"key_pem", secret_value(key_pem, Kind::String)},
                                         {"chain_pem", Value::string(chain_pem)},
                                         {"password", secret_value(password, Kind::String)},
                                         {"source", Value::string(source)}});
}

// An optional pass phrase: absent and Null read as empty.
Result<std::string_view> password_arg(const Value* value, std::string_view label) {
    if (!given(value))
        return std::string_view();
    if (!value->is_string())
        return TevoCoreError::thrown_exception(
            ExceptionClass::Type,
            fmt::format("{} expects String password, got {}", label, value->type_name()));
    // The view borrows the argument's text, so it must not outlive the argument.
    return value->text();
}

// Bundles from older tools use RC2 and 3DES, which only OpenSSL's legacy
// provider offers; loading it explicitly means loading the default too.
// Both are unloaded at exit, before libcrypto's own clean-up runs.
struct Pkcs12Providers {
    // Either load gives null when the provider is not available. That is tolerated: without the
    // legacy one, bundles using current ciphers can still be read.
    OSSL_PROVIDER* standard = OSSL_PROVIDER_load(nullptr, "default");
    OSSL_PROVIDER* legacy = OSSL_PROVIDER_load(nullptr, "legacy");
};
// Set once by load_pkcs12_providers and freed by the exit handler. The handler is registered only
// after the pointer is set, so it can use it without a null test.
Pkcs12Providers* g_pkcs12_providers = nullptr;

void unload_pkcs12_providers() {
    if (g_pkcs12_providers->legacy)
        OSSL_PROVIDER_unload(g_pkcs12_providers->legacy);
    if (g_pkcs12_providers->standard)
        OSSL_PROVIDER_unload(g_pkcs12_providers->standard);
    delete g_pkcs12_providers;
}

// Parallel callers wait in call_once until the first has finished, so none goes on to parse a
// bundle with the providers half loaded.
void load_pkcs12_providers() {
    static std::once_flag loaded;
    std::call_once(loaded, [] {
        g_pkcs12_providers = new Pkcs12Providers();
        // Exit handlers run in reverse order of registration. Loading a provider has already
        // initialised libcrypto, so this handler is registered later than libcrypto's and runs
        // before it.
        std::atexit(unload_pkcs12_providers);
        // A provider that failed to load leaves entries in the thread's error queue, where later
        // OpenSSL calls could mistake them for their own.
        ERR_clear_error();
    });
}

// The pass phrase callback: never a prompt on the terminal.
int pass_phrase(char* buffer, int size, int, void* user) {
    // The user pointer is the password of the state that decrypted_private_key passes along.
    const auto* password = static_cast<const SecretBuffer*>(user);
    // A phrase that does not fit is refused, not cut short, and -1 makes the key read fail. No
    // terminator is written, so a phrase of exactly size bytes still fits.
    if (password->empty() || password->size() > static_cast<size_t>(size))
        return -1;
    std::memcpy(buffer, password->data(), password->size());
    return static_cast<int>(password->size());
}

// What a BIO gathered, when it is UTF-8 text.
std::optional<std::string> pem_text(BIO* bio) {
    std::string text = memory_contents(bio);
    // Empty text counts as a failure, so callers need only test the optional.
    if (text.empty() || !utf8::is_valid(text))
        return std::nullopt;
    return text;
}

// Borrows the certificate; the caller still owns it. The BIO is freed by its handle on either
// return.
std::optional<std::string> certificate_pem(X509* certificate) {
    BioHandle bio(BIO_new(BIO_s_mem()));
    if (!bio || PEM_write_bio_X509(bio.get(), certificate) != 1)
        return std::nullopt;
    return pem_text(bio.get());
}

// The key as unencrypted PKCS#8 PEM, gathered in a BIO that clears its
// memory when freed.
std::optional<SecretBuffer> private_key_pem(EVP_PKEY* key) {
    BioHandle bio(BIO_new(BIO_s_secmem()));
    // The null cipher is what leaves the PKCS#8 unencrypted, and so the pass phrase and callback
    // arguments can be null as well.
    if (!bio ||
        PEM_write_bio_PKCS8PrivateKey(bio.get(), key, nullptr, nullptr, 0, nullptr, nullptr) != 1)
        return std::nullopt;
    std::optional<std::string> text = pem_text(bio.get());
    if (!text)
        return std::nullopt;
    return SecretBuffer(std::move(*text));
}

// Owns what PKCS12_parse hands out. The extra stack may be null when the bundle has no further
// certificates.
struct Pkcs12Contents {
    PkeyHandle key;
    X509Handle certificate;
    X509StackHandle extra;
};

// Clears the OpenSSL error queue along with making the error, so a failed import leaves no entries
// behind for later calls.
TevoCoreError pkcs12_error(std::string_view what) {
    ERR_clear_error();
    return TevoCoreError::thrown(fmt::format("TlsIdentity.from_pkcs12 {}", what));
}

Result<Pkcs12Contents> read_pkcs12(std::string_view bytes, const SecretBuffer& password) {
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
    // d2i_PKCS12 takes its length as a long, which is 32 bits on some platforms, so larger input
    // is treated as unreadable instead of being cast to a wrong length. The call advances the
    // local pointer, not the caller's view.
    Pkcs12Handle bundle(bytes.size() <= LONG_MAX
                            ? d2i_PKCS12(nullptr, &data, static_cast<long>(bytes.size()))
                            : nullptr);
    if (!bundle)
        return pkcs12_error("expects PKCS#12 data");
    // Must come before PKCS12_parse, which does the decryption. Input that is not PKCS#12 at all
    // has returned by now and does not cause the providers to be loaded.
    load_pkcs12_providers();
    EVP_PKEY* key = nullptr;
    X509* certificate = nullptr;
    STACK_OF(X509)* extra = nullptr;
    if (PKCS12_parse(bundle.get(), password.c_str(), &key, &certificate, &extra) != 1)
        return pkcs12_error("failed to decrypt PKCS#12 data");
    // The handles take ownership before the check below, so a bundle with only a key or only a
    // certificate has that part freed on the error return.
    Pkcs12Contents contents{PkeyHandle(key), X509Handle(certificate), X509StackHandle(extra)};
    if (!contents.key || !contents.certificate)
        return pkcs12_error("expects PKCS#12 data with certificate and private key");
    return contents;
}

// The key read by libcrypto (any PEM form it reads, with the pass phrase)
// and written back as unencrypted PKCS#8.
std::optional<PrivateKeyMaterial> decrypted_private_key(const TlsIdentityState& state) {
    BioHandle bio = memory_reader(state.key_pem.view());
    // The cast is needed because the callback's user argument is a plain void pointer; pass_phrase
    // only reads through it.
    PkeyHandle key(bio ? PEM_read_bio_PrivateKey(bio.get(), nullptr, pass_phrase,
                                                 const_cast<SecretBuffer*>(&state.password))
                       : nullptr);
    std::optional<SecretBuffer> pem = key ? private_key_pem(key.get()) : std::nullopt;
    // Runs on success and failure alike, after both the read and the rewrite, so neither leaves
    // entries in the queue.
    ERR_clear_error();
    if (!pem)
        return std::nullopt;
    // The rewritten text is in one known form, unencrypted PKCS#8, whatever PEM form the key had
    // at first. A key type that is not supported fails here and gives nothing, just as a wrong
    // pass phrase does above.
    Result<PrivateKeyMaterial> material =
        infer_private_key_from_pem(pem->view(), "TlsIdentity.private_key");
    if (material.is_error())
        return std::nullopt;
    return std::move(material.value());
}

} // namespace

// Copies the entries out of the table, with the key and password going into SecretBuffers.
Result<TlsIdentityState> tls_identity_state(const Value& state, std::string_view label) {
    const Value& table = through_cells(state);
    if (!table.is(Kind::Dict))
        return TevoCoreError::runtime("TlsIdentity internal state missing");
    TlsIdentityState result;
    result.cert_pem = TRY(string_arg(entry(table, "cert_pem"), label, "String cert_pem"));
    result.key_pem =
        SecretBuffer(TRY(string_arg(entry(table, "key_pem"), label, "String key_pem")));
    result.password =
        SecretBuffer(TRY(string_arg(entry(table, "password"), label, "String password")));
    // A missing or non-String chain is no error, since the certificate and key can be used without
    // it.
    if (const Value* chain = entry(table, "chain_pem"); chain && chain->is_string())
        result.chain_pem = std::string(chain->text());
    return result;
}

// Only the leaf certificate is parsed here. The key text is stored as given, still encrypted if it
// was, with its password beside it; tls_identity_private_key decodes it on demand.
Result<Value> tls_identity_from_pem(NativeCall& call) {
    constexpr std::string_view kLabel = "TlsIdentity.from_pem";
    const Positional& arguments = call.positional();
    TRY(argument_count(arguments, kLabel, 2, 3));
    std::string_view certificate_text =
        TRY(string_arg(argument(arguments, 0), kLabel, "String certificate_pem"));
    std::string_view key_text =
        TRY(string_arg(argument(arguments, 1), kLabel, "String private_key_pem"));
    std::string_view password = TRY(password_arg(argument(arguments, 2), kLabel));
    std::vector<std::string> blocks = TRY(certificate_pem_blocks(certificate_text, kLabel));
    // Called for its error alone. The list has at least one entry, as certificate_pem_blocks fails
    // when it finds none.
    TRY(parse_x509_der(blocks.front(), kLabel));
    if (key_text.find("-----BEGIN ") == std::string_view::npos)
        return TevoCoreError::thrown(fmt::format("{} expects PEM private key text", kLabel));
    std::string chain;
    // Encoding each block anew from its DER drops any text between the blocks. A leaf with one
    // intermediate gives a chain_pem of two blocks, leaf first, and a cert_pem of one.
    for (const std::string& der : blocks)
        chain += certificate_der_to_pem(der);
    return tls_identity_object(certificate_der_to_pem(blocks.front()), key_text, password, chain,
                               "pem");
}

// Turns the bundle into the same PEM entries that from_pem stores, so later methods need not know
// where an identity came from.
Result<Value> tls_identity_from_pkcs12(NativeCall& call) {
    constexpr std::string_view kLabel = "TlsIdentity.from_pkcs12";
    const Positional& arguments = call.positional();
    TRY(argument_count(arguments, kLabel, 1, 2));
    std::string_view bytes = TRY(binary_arg(argument(arguments, 0), kLabel, "BinaryString bytes"));
    SecretBuffer password(TRY(password_arg(argument(arguments, 1), kLabel)));
    Pkcs12Contents contents = TRY(read_pkcs12(bytes, password));
    std::optional<std::string> cert_pem = certificate_pem(contents.certificate.get());
    if (!cert_pem)
        return pkcs12_error("failed to read certificate");
    std::optional<SecretBuffer> key_pem = private_key_pem(contents.key.get());
    if (!key_pem)
        return pkcs12_error("failed to read private key");
    // The chain starts with the leaf, as in from_pem, and the bundle's further certificates
    // follow.
    std::string chain = *cert_pem;
    // A null stack means no further certificates. sk_X509_value lends its pointer, so the stack
    // remains the owner and nothing is freed in the loop.
    for (int i = 0; contents.extra && i < sk_X509_num(contents.extra.get()); ++i) {
        std::optional<std::string> extra = certificate_pem(sk_X509_value(contents.extra.get(), i));
        if (!extra)
            return pkcs12_error("failed to read certificate chain");
        chain += *extra;
    }
    // The key has been written back unencrypted, so the stored password is empty and not the one
    // that opened the bundle.
    return tls_identity_object(*cert_pem, key_pem->view(), "", chain, "pkcs12");
}

Result<Value> tls_identity_certificate(NativeCall& call) {
    constexpr std::string_view kLabel = "TlsIdentity.certificate";
    TRY(expect_count(call, 0));
    TlsIdentityState state = TRY(tls_identity_state(*call.state, kLabel));
    std::vector<std::string> blocks = TRY(certificate_pem_blocks(state.cert_pem, kLabel));
    return certificate_object(TRY(parse_x509_der(blocks.front(), kLabel)));
}

// Tries up to two routes. Without a password the stored text is read directly; if that fails, or a
// password is set, libcrypto reads the key and rewrites it as PKCS#8 first.
Result<Value> tls_identity_private_key(NativeCall& call) {
    constexpr std::string_view kLabel = "TlsIdentity.private_key";
    TRY(expect_count(call, 0));
    TlsIdentityState state = TRY(tls_identity_state(*call.state, kLabel));
    if (state.password.empty()) {
        Result<PrivateKeyMaterial> plain_key =
            infer_private_key_from_pem(state.key_pem.view(), kLabel);
        // An error here is dropped on purpose, because the key may be in a PEM form that only the
        // second route reads.
        if (!plain_key.is_error())
            return signing_key_object(plain_key.value().algorithm,
                                      plain_key.value().private_key.view(),
                                      plain_key.value().public_key);
    }
    std::optional<PrivateKeyMaterial> key = decrypted_private_key(state);
    // Each failure of the second route ends in this one message, a wrong pass phrase included.
    if (!key)
        return TevoCoreError::thrown("TlsIdentity.private_key only supports Ed25519, ECDSA P-256, "
                                     "and ECDSA P-384 private keys");
    return signing_key_object(key->algorithm, key->private_key.view(), key->public_key);
}

} // namespace tevo::stdlib::secure
