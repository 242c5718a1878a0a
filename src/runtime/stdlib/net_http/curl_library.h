#pragma once

// libcurl, loaded at the first request. Each table is filled once per
// process (safe from any thread) and then only read.
//
// The few OpenSSL calls made on curl's own TLS context (extra trust roots)
// are resolved through curl's handle too: they must reach the OpenSSL that
// curl itself uses.

#define CURL_DISABLE_TYPECHECK
#include <curl/curl.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <string>

namespace tevo::stdlib::net_http {

// clang-format off
#define TEVO_CURL_FUNCTIONS(X)                                                                      \
    X(curl_global_init) X(curl_version_info) X(curl_easy_init) X(curl_easy_setopt)                  \
    X(curl_easy_getinfo) X(curl_easy_cleanup) X(curl_easy_strerror) X(curl_multi_init)             \
    X(curl_multi_add_handle) X(curl_multi_remove_handle) X(curl_multi_setopt)                      \
    X(curl_multi_socket_action) X(curl_multi_info_read) X(curl_multi_cleanup) X(curl_multi_strerror) \
    X(curl_slist_append)                                                                            \
    X(curl_slist_free_all) X(curl_url) X(curl_url_set) X(curl_url_get) X(curl_url_cleanup)         \
    X(curl_url_strerror) X(curl_free)

#define TEVO_CURL_OPENSSL_FUNCTIONS(X)                                                              \
    X(BIO_new_mem_buf) X(BIO_free) X(PEM_read_bio_X509) X(X509_free) X(SSL_CTX_get_cert_store)      \
    X(X509_STORE_add_cert)
// clang-format on

#define TEVO_CURL_FUNCTION_MEMBER(name) decltype(&::name) name = nullptr;

struct CurlApi {
    TEVO_CURL_FUNCTIONS(TEVO_CURL_FUNCTION_MEMBER)
    TEVO_CURL_OPENSSL_FUNCTIONS(TEVO_CURL_FUNCTION_MEMBER)
};

#undef TEVO_CURL_FUNCTION_MEMBER

// The loaded and initialised library, or null with the reason in `error`.
const CurlApi* curl_api(std::string& error);

} // namespace tevo::stdlib::net_http
