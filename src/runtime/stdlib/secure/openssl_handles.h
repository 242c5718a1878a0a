#pragma once

// Owning handles for libcrypto's objects, each freed on every path, and
// the text of libcrypto's error queue.

#include <memory>
#include <openssl/bio.h>
#include <openssl/bn.h>
#include <openssl/ec.h>
#include <openssl/evp.h>
#include <openssl/pkcs12.h>
#include <openssl/x509.h>
#include <openssl/x509_vfy.h>
#include <string>

namespace tevo::stdlib::secure {

template <typename T, void (*Free)(T*)>
struct OpenSslFree {
    void operator()(T* object) const { Free(object); }
};
template <typename T, void (*Free)(T*)>
using OpenSslHandle = std::unique_ptr<T, OpenSslFree<T, Free>>;

using CipherContext = OpenSslHandle<EVP_CIPHER_CTX, EVP_CIPHER_CTX_free>;
using DigestContext = OpenSslHandle<EVP_MD_CTX, EVP_MD_CTX_free>;
using PkeyHandle = OpenSslHandle<EVP_PKEY, EVP_PKEY_free>;
using PkeyContext = OpenSslHandle<EVP_PKEY_CTX, EVP_PKEY_CTX_free>;
using BioHandle = OpenSslHandle<BIO, BIO_free_all>;
using BignumHandle = OpenSslHandle<BIGNUM, BN_clear_free>;
using BignumContext = OpenSslHandle<BN_CTX, BN_CTX_free>;
using EcGroupHandle = OpenSslHandle<EC_GROUP, EC_GROUP_free>;
using EcPointHandle = OpenSslHandle<EC_POINT, EC_POINT_clear_free>;
using X509Handle = OpenSslHandle<X509, X509_free>;
using X509StoreHandle = OpenSslHandle<X509_STORE, X509_STORE_free>;
using X509StoreContext = OpenSslHandle<X509_STORE_CTX, X509_STORE_CTX_free>;
using VerifyParamHandle = OpenSslHandle<X509_VERIFY_PARAM, X509_VERIFY_PARAM_free>;
using Pkcs12Handle = OpenSslHandle<PKCS12, PKCS12_free>;

inline void free_x509_stack(STACK_OF(X509) * stack) {
    sk_X509_pop_free(stack, X509_free);
}
using X509StackHandle = OpenSslHandle<STACK_OF(X509), free_x509_stack>;

// Everything queued on libcrypto's error stack, as it renders it; the
// queue is emptied.
std::string openssl_error_text();

// A memory BIO reading `bytes` (which must outlive it).
BioHandle memory_reader(std::string_view bytes);
// What was written to a memory BIO.
std::string memory_contents(BIO* bio);

} // namespace tevo::stdlib::secure
