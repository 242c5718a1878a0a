/*
 * Binds libcrypto and libssl at their first use. The two function lists drive both halves:
 * expanded at namespace scope they define a slot and a stub for each name, and expanded again
 * inside the binding callbacks they fill those slots. The outcome for each library is kept in one
 * static, which two kinds of caller share: the require functions hand a failure back as an error,
 * while the bind functions, reached from a stub whose slot is empty, stop the program.
 */
#include "runtime/platform/openssl_library.h"

#include "runtime/platform/lazy_library.h"

// Every function of libcrypto and libssl that the program calls, directly
// or through OpenSSL's macros and inline functions; a call to any other
// fails to link until it is listed here.
// clang-format off
#define TEVO_LIBCRYPTO_FUNCTIONS(X)                                                                \
    X(BIO_ctrl) X(BIO_free) X(BIO_free_all) X(BIO_new) X(BIO_new_mem_buf) X(BIO_s_mem)             \
    X(BIO_s_secmem) X(BN_CTX_free) X(BN_CTX_new) X(BN_add_word) X(BN_bin2bn) X(BN_bn2binpad)       \
    X(BN_clear_free) X(BN_cmp) X(BN_copy) X(BN_is_negative) X(BN_is_one) X(BN_is_zero)             \
    X(BN_mod_exp) X(BN_mod_exp_mont_consttime) X(BN_mod_inverse) X(BN_mod_mul) X(BN_mod_sqr)       \
    X(BN_mod_sub) X(BN_new) X(BN_nnmod) X(BN_rshift1) X(BN_secure_new) X(BN_set_bit)               \
    X(BN_set_flags) X(BN_set_word) X(BN_sub) X(BN_sub_word) X(BN_value_one) X(CRYPTO_memcmp)       \
    X(ECDSA_SIG_free) X(ECDSA_do_sign_ex) X(ECDSA_verify) X(EC_GROUP_free)                         \
    X(EC_GROUP_get0_order) X(EC_GROUP_new_by_curve_name) X(EC_KEY_free)                            \
    X(EC_KEY_new_by_curve_name) X(EC_KEY_set_private_key) X(EC_KEY_set_public_key)                 \
    X(EC_POINT_clear_free) X(EC_POINT_get_affine_coordinates) X(EC_POINT_is_at_infinity)           \
    X(EC_POINT_mul) X(EC_POINT_new) X(EC_POINT_oct2point) X(EC_POINT_point2oct)                    \
    X(ERR_clear_error) X(ERR_error_string_n) X(ERR_get_error) X(ERR_peek_error)                    \
    X(ERR_peek_last_error) X(ERR_print_errors) X(EVP_CIPHER_CTX_ctrl) X(EVP_CIPHER_CTX_free)       \
    X(EVP_CIPHER_CTX_new) X(EVP_CipherFinal_ex) X(EVP_CipherInit_ex) X(EVP_CipherUpdate)           \
    X(EVP_DigestSign) X(EVP_DigestSignInit) X(EVP_DigestVerify) X(EVP_DigestVerifyInit)            \
    X(EVP_MD_CTX_free) X(EVP_MD_CTX_new) X(EVP_PBE_scrypt) X(EVP_PKEY_CTX_free)                    \
    X(EVP_PKEY_CTX_new) X(EVP_PKEY_derive) X(EVP_PKEY_derive_init)                                 \
    X(EVP_PKEY_derive_set_peer_ex) X(EVP_PKEY_free) X(EVP_PKEY_get_raw_public_key)                 \
    X(EVP_PKEY_new_raw_private_key) X(EVP_PKEY_new_raw_public_key) X(EVP_aes_256_gcm)              \
    X(EVP_chacha20_poly1305) X(MD5_Final) X(MD5_Init) X(MD5_Update) X(OPENSSL_cleanse)             \
    X(OPENSSL_sk_new_null) X(OPENSSL_sk_num) X(OPENSSL_sk_pop_free) X(OPENSSL_sk_push)             \
    X(OPENSSL_sk_value) X(OSSL_PROVIDER_load) X(OSSL_PROVIDER_unload) X(PEM_read_bio_PrivateKey)   \
    X(PEM_read_bio_X509) X(PEM_write_bio_PKCS8PrivateKey) X(PEM_write_bio_X509) X(PKCS12_free)     \
    X(PKCS12_parse) X(SHA1_Final) X(SHA1_Init) X(SHA1_Update) X(SHA224_Final) X(SHA224_Init)       \
    X(SHA224_Update) X(SHA256) X(SHA256_Final) X(SHA256_Init) X(SHA256_Transform)                  \
    X(SHA256_Update) X(SHA384_Final) X(SHA384_Init) X(SHA384_Update) X(SHA512_Final)               \
    X(SHA512_Init) X(SHA512_Update) X(X509_STORE_CTX_free) X(X509_STORE_CTX_get_error)             \
    X(X509_STORE_CTX_init) X(X509_STORE_CTX_new) X(X509_STORE_add_cert) X(X509_STORE_free)         \
    X(X509_STORE_new) X(X509_STORE_set1_param) X(X509_STORE_set_default_paths)                     \
    X(X509_VERIFY_PARAM_free) X(X509_VERIFY_PARAM_new) X(X509_VERIFY_PARAM_set1_host)              \
    X(X509_VERIFY_PARAM_set1_ip) X(X509_VERIFY_PARAM_set1_ip_asc) X(X509_VERIFY_PARAM_set_time)    \
    X(X509_check_private_key) X(X509_free) X(X509_verify_cert) X(X509_verify_cert_error_string)    \
    X(d2i_PKCS12) X(d2i_X509) X(i2d_ECDSA_SIG)

// SSL_ctrl is listed because calls such as SSL_set_tlsext_host_name are header macros that expand
// to it; the list needs the name that is linked, not the one written at the call.
#define TEVO_LIBSSL_FUNCTIONS(X)                                                                   \
    X(SSL_CTX_free) X(SSL_CTX_new) X(SSL_CTX_set_default_verify_paths) X(SSL_CTX_set_options)      \
    X(SSL_CTX_set_verify) X(SSL_connect) X(SSL_ctrl) X(SSL_free) X(SSL_get0_param)                 \
    X(SSL_get_error) X(SSL_get_verify_result) X(SSL_new) X(SSL_read) X(SSL_set1_host)              \
    X(SSL_set_fd) X(SSL_set_hostflags) X(SSL_write) X(TLS_client_method)
// clang-format on

namespace {

// The names carry the ABI number, so a system with only another major version yields a bind error,
// not functions that may disagree with the headers about struct layouts, which HashState relies
// on.
constexpr const char* kLibcrypto = "libcrypto.so.3";
constexpr const char* kLibssl = "libssl.so.3";

} // namespace

// These stand at global scope and ahead of the binding callbacks, which use the slots declared
// here. BIO_free, for one, becomes the slot tevo_lazy_slot_BIO_free and a global symbol BIO_free
// that jumps through it, so callers link without the library.
TEVO_LAZY_RESOLVER(libcrypto)
TEVO_LAZY_RESOLVER(libssl)
#define TEVO_LIBCRYPTO_FUNCTION(name) TEVO_LAZY_FUNCTION(libcrypto, name)
#define TEVO_LIBSSL_FUNCTION(name) TEVO_LAZY_FUNCTION(libssl, name)
TEVO_LIBCRYPTO_FUNCTIONS(TEVO_LIBCRYPTO_FUNCTION)
TEVO_LIBSSL_FUNCTIONS(TEVO_LIBSSL_FUNCTION)

namespace tevo::platform {

namespace {

// Why the library cannot be bound, or empty once it is; each binds once
// per process, from any thread.
const std::string& libcrypto_error() {
    // The static's initialiser runs once and other threads wait for it; a failure is kept as well
    // and not tried again. Nothing it runs may call an unbound libcrypto stub, which would
    // re-enter this static during its own initialisation.
    static const std::string error =
        bind_lazy_library(kLibcrypto, [](void* library, std::string& missing) {
            // The macro refers to `library` and `missing` by name, so the parameters must be
            // called that. The lambda captures nothing, as it has to convert to a plain function
            // pointer.
            TEVO_LIBCRYPTO_FUNCTIONS(TEVO_LAZY_BIND_FUNCTION)
        });
    return error;
}

// Its callers use libcrypto too (its errors, its certificates): that is
// bound first.
const std::string& libssl_error() {
    // If libcrypto failed, its reason is copied as libssl's own and libssl is not opened.
    static const std::string error =
        !libcrypto_error().empty()
            ? libcrypto_error()
            : bind_lazy_library(kLibssl, [](void* library, std::string& missing) {
                  TEVO_LIBSSL_FUNCTIONS(TEVO_LAZY_BIND_FUNCTION)
              });
    return error;
}

} // namespace

// Meant to run ahead of the first libcrypto call, where a failure can still be returned; a stub
// reached first would abort instead. Once bound, a call costs little more than a test for an empty
// string.
Result<void> require_libcrypto() {
    return require_bound(libcrypto_error());
}

// Success here covers libcrypto as well, so a caller needs no separate require_libcrypto.
Result<void> require_libssl() {
    return require_bound(libssl_error());
}

} // namespace tevo::platform

// Called by name from the assembly resolver, hence the C linkage. It may return only with the
// slots filled, since the resolver then jumps through the stub's slot; bind_or_stop ensures that
// by aborting on an error.
extern "C" void tevo_lazy_bind_libcrypto() {
    tevo::platform::bind_or_stop(tevo::platform::libcrypto_error());
}

// If SSL_CTX_new is the first call made, its stub lands here, libcrypto and then libssl are bound,
// and the call goes on with its saved arguments.
extern "C" void tevo_lazy_bind_libssl() {
    tevo::platform::bind_or_stop(tevo::platform::libssl_error());
}
