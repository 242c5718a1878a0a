/*
 * Derives Ed25519 and X25519 public keys, signs, verifies and agrees on shared secrets, with raw
 * byte strings going in and coming out. The libcrypto operations wrap the bytes in a key object
 * that lasts for one call, so no key is kept between calls. Checking an Ed25519 point is done here
 * instead, with big-number arithmetic on curve constants that each thread builds for itself.
 * Failure shows as an empty optional or false, without a reason. The X25519 agreement also reads
 * OpenSSL's error queue, to tell one expected refusal from other failures.
 */
#include "runtime/stdlib/secure/curve25519.h"

#include "runtime/stdlib/secure/openssl_handles.h"

#include <openssl/err.h>
#include <openssl/proverr.h>

namespace tevo::stdlib::secure {

namespace {

const unsigned char* bytes_of(std::string_view text) {
    return reinterpret_cast<const unsigned char*>(text.data());
}

// Gives an empty handle when libcrypto refuses the bytes, for example for a wrong length, so
// callers must test it. For Ed25519 the raw private key is the 32-byte seed.
PkeyHandle raw_private(int type, std::string_view key) {
    return PkeyHandle(EVP_PKEY_new_raw_private_key(type, nullptr, bytes_of(key), key.size()));
}

PkeyHandle raw_public(int type, std::string_view key) {
    return PkeyHandle(EVP_PKEY_new_raw_public_key(type, nullptr, bytes_of(key), key.size()));
}

// Lets libcrypto compute the public half while it loads the private key, then reads it back. The
// type decides whether the 32 bytes are taken as an Ed25519 seed or an X25519 scalar.
std::optional<std::string> public_of(int type, std::string_view private_key) {
    if (private_key.size() != kCurve25519KeyLength)
        return std::nullopt;
    PkeyHandle key = raw_private(type, private_key);
    std::string public_key(kCurve25519KeyLength, '\0');
    // Passed as the buffer size and overwritten with the number of bytes produced, hence the
    // second length check below.
    size_t length = public_key.size();
    if (!key ||
        EVP_PKEY_get_raw_public_key(key.get(), reinterpret_cast<unsigned char*>(public_key.data()),
                                    &length) != 1 ||
        length != kCurve25519KeyLength) {
        // OpenSSL's error queue belongs to the thread and outlives the call, so entries left here
        // could be taken for the failure of some later operation.
        ERR_clear_error();
        return std::nullopt;
    }
    return public_key;
}

// p = 2^255 - 19 and d = -121665/121666 mod p, made once per thread.
struct Edwards25519 {
    BignumHandle p{BN_new()};
    BignumHandle d{BN_new()};
    BignumHandle p_minus_1_half{BN_new()};
    BignumContext context{BN_CTX_new()};

    Edwards25519() {
        // Setting bit 255 of a new, zero number gives 2^255.
        BN_set_bit(p.get(), 255);
        BN_sub_word(p.get(), 19);
        BignumHandle numerator(BN_new());
        BignumHandle denominator(BN_new());
        BN_set_word(numerator.get(), 121665);
        // p - 121665 is -121665 mod p, which keeps the numerator non-negative. Multiplying by the
        // inverse of 121666 then stands in for the division.
        BN_sub(numerator.get(), p.get(), numerator.get());
        BN_set_word(denominator.get(), 121666);
        BN_mod_inverse(denominator.get(), denominator.get(), p.get(), context.get());
        BN_mod_mul(d.get(), numerator.get(), denominator.get(), p.get(), context.get());
        // p is odd, so p - 1 is even and the shift by one bit halves it exactly.
        BN_copy(p_minus_1_half.get(), p.get());
        BN_sub_word(p_minus_1_half.get(), 1);
        BN_rshift1(p_minus_1_half.get(), p_minus_1_half.get());
    }
};

} // namespace

std::optional<std::string> ed25519_public_from_seed(std::string_view seed) {
    return public_of(EVP_PKEY_ED25519, seed);
}

// Tells only whether the bytes decode to a point on the curve. Points of small order pass, such as
// the neutral element with y = 1.
bool ed25519_point_valid(std::string_view public_key) {
    if (public_key.size() != kCurve25519KeyLength)
        return false;
    // One per thread because a BN_CTX is scratch space that threads must not share. It is built on
    // the first call that gets past the length check.
    thread_local Edwards25519 curve;
    unsigned char big_endian[kCurve25519KeyLength];
    // The encoding is little-endian and BN_bin2bn reads big-endian, so the bytes are reversed. The
    // last byte, whose top bit is the sign of x, comes first and must lose that bit before y is
    // read.
    for (size_t i = 0; i < kCurve25519KeyLength; ++i)
        big_endian[i] = static_cast<unsigned char>(public_key[kCurve25519KeyLength - 1 - i]);
    bool sign = (big_endian[0] & 0x80) != 0;
    big_endian[0] &= 0x7F;
    BN_CTX* context = curve.context.get();
    BignumHandle y(BN_bin2bn(big_endian, sizeof big_endian, nullptr));
    // u holds y² at first, because v is made from it; only then is 1 taken from u. Swapping these
    // steps would give a wrong v.
    BignumHandle u(BN_new()), v(BN_new()), x2(BN_new()), check(BN_new());
    if (!y || !u || !v || !x2 || !check || BN_cmp(y.get(), curve.p.get()) >= 0)
        return false;
    // u = y² - 1, v = d·y² + 1, x² = u/v
    bool computed = BN_mod_sqr(u.get(), y.get(), curve.p.get(), context) &&
                    BN_mod_mul(v.get(), u.get(), curve.d.get(), curve.p.get(), context) &&
                    BN_add_word(v.get(), 1) &&
                    BN_mod_sub(u.get(), u.get(), BN_value_one(), curve.p.get(), context) &&
                    BN_mod_inverse(v.get(), v.get(), curve.p.get(), context) &&
                    BN_mod_mul(x2.get(), u.get(), v.get(), curve.p.get(), context);
    // v has an inverse for every y: d is not a square mod p while -1 is, so d·y² + 1 is never
    // zero. A failure here therefore comes from libcrypto and not from the point.
    if (!computed) {
        ERR_clear_error();
        return false;
    }
    // This happens for y = 1 and y = p - 1. It needs its own case because zero raised to (p-1)/2
    // is 0, and the test below would refuse a valid point.
    if (BN_is_zero(x2.get()))
        return !sign;
    // Euler's criterion: a square has x2^((p-1)/2) = 1.
    if (!BN_mod_exp(check.get(), x2.get(), curve.p_minus_1_half.get(), curve.p.get(), context)) {
        ERR_clear_error();
        return false;
    }
    // The sign bit no longer matters here: a nonzero square has the roots x and p - x, one even
    // and one odd, so either sign has its point.
    return BN_is_one(check.get());
}

// Ed25519 draws no random nonce, so the same seed and message give the same signature. The digest
// argument stays null because the scheme fixes its own hash, and the message is passed whole in a
// single call.
std::optional<std::string> ed25519_sign(std::string_view seed, std::string_view message) {
    PkeyHandle key = raw_private(EVP_PKEY_ED25519, seed);
    DigestContext context(EVP_MD_CTX_new());
    std::string signature(kEd25519SignatureLength, '\0');
    size_t length = signature.size();
    bool signed_ok =
        key && context &&
        EVP_DigestSignInit(context.get(), nullptr, nullptr, nullptr, key.get()) == 1 &&
        EVP_DigestSign(context.get(), reinterpret_cast<unsigned char*>(signature.data()), &length,
                       bytes_of(message), message.size()) == 1;
    if (!signed_ok || length != kEd25519SignatureLength) {
        ERR_clear_error();
        return std::nullopt;
    }
    return signature;
}

bool ed25519_verify(std::string_view public_key, std::string_view message,
                    std::string_view signature) {
    PkeyHandle key = raw_public(EVP_PKEY_ED25519, public_key);
    DigestContext context(EVP_MD_CTX_new());
    bool valid = key && context &&
                 EVP_DigestVerifyInit(context.get(), nullptr, nullptr, nullptr, key.get()) == 1 &&
                 EVP_DigestVerify(context.get(), bytes_of(signature), signature.size(),
                                  bytes_of(message), message.size()) == 1;
    // Cleared on success and failure alike, since a signature that merely does not match can also
    // leave entries in the queue.
    ERR_clear_error();
    return valid;
}

std::optional<std::string> x25519_public_from_private(std::string_view private_key) {
    return public_of(EVP_PKEY_X25519, private_key);
}

std::optional<SecretBuffer> x25519_shared_secret(std::string_view private_key,
                                                 std::string_view peer_public) {
    PkeyHandle own = raw_private(EVP_PKEY_X25519, private_key);
    PkeyHandle peer = raw_public(EVP_PKEY_X25519, peer_public);
    // Without an own key the context stays null, so the test of context below covers both
    // failures.
    PkeyContext context(own ? EVP_PKEY_CTX_new(own.get(), nullptr) : nullptr);
    // The final 0 turns off libcrypto's separate check of the peer key, which leaves a small-order
    // peer to be noticed by the derivation.
    if (!peer || !context || EVP_PKEY_derive_init(context.get()) != 1 ||
        EVP_PKEY_derive_set_peer_ex(context.get(), peer.get(), 0) != 1) {
        ERR_clear_error();
        return std::nullopt;
    }
    SecretBuffer secret(kCurve25519KeyLength);
    size_t length = secret.size();
    if (EVP_PKEY_derive(context.get(), secret.data(), &length) == 1 &&
        length == kCurve25519KeyLength)
        return secret;
    // libcrypto refuses the all-zero result of a small-order peer point
    // rather than return it; that result is what the function yields.
    unsigned long error = ERR_peek_last_error();
    // The error has to be read before the queue is cleared, as it alone separates the small-order
    // case from a real failure. The caller gets no other sign of that case, so one that must
    // refuse an all-zero secret has to look at the bytes.
    ERR_clear_error();
    if (ERR_GET_LIB(error) == ERR_LIB_PROV &&
        ERR_GET_REASON(error) == PROV_R_FAILED_DURING_DERIVATION)
        return SecretBuffer(kCurve25519KeyLength);
    return std::nullopt;
}

} // namespace tevo::stdlib::secure
