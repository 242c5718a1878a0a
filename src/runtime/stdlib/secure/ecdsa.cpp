// Signing with a nonce of our choosing needs ECDSA_do_sign_ex, which
// OpenSSL 3.0 offers only on its (deprecated) EC_KEY objects; the key
// checks and verification use the same objects.
#define OPENSSL_SUPPRESS_DEPRECATED

#include "runtime/stdlib/secure/ecdsa.h"

#include "runtime/stdlib/secure/openssl_handles.h"

#include <algorithm>
#include <openssl/ecdsa.h>
#include <openssl/err.h>
#include <openssl/obj_mac.h>

namespace tevo::stdlib::secure {

// The number is the scalar length in bytes. group_of recognises a curve by its address, so pass
// these objects by reference and do not copy them.
const EcCurve kP256{"ecdsa-p256-sha256",      "1.2.840.10045.3.1.7",
                    NID_X9_62_prime256v1,     32,
                    platform::HashId::sha256, "P-256"};
const EcCurve kP384{"ecdsa-p384-sha384",      "1.3.132.0.34", NID_secp384r1, 48,
                    platform::HashId::sha384, "P-384"};

namespace {

using EcKeyHandle = OpenSslHandle<EC_KEY, EC_KEY_free>;
using SignatureHandle = OpenSslHandle<ECDSA_SIG, ECDSA_SIG_free>;

const unsigned char* bytes_of(std::string_view text) {
    return reinterpret_cast<const unsigned char*>(text.data());
}

// The group and its order, made once per thread and curve.
struct Group {
    EcGroupHandle group;
    // Borrowed from group, so it must not be freed and is valid only as long as the group is.
    const BIGNUM* order;

    explicit Group(const EcCurve& curve) : group(EC_GROUP_new_by_curve_name(curve.nid)) {
        order = group ? EC_GROUP_get0_order(group.get()) : nullptr;
    }
};

// Both groups are built on a thread's first call, whichever curve it asks for. A curve other than
// kP384 gets the P-256 group.
const Group& group_of(const EcCurve& curve) {
    thread_local Group p256(kP256);
    thread_local Group p384(kP384);
    return &curve == &kP384 ? p384 : p256;
}

// A secret scalar as a BIGNUM flagged for constant-time arithmetic.
BignumHandle secret_bignum(std::string_view bytes) {
    BignumHandle number(BN_secure_new());
    // The flag steers libcrypto away from code whose timing depends on the value. A failure gives
    // an empty handle, which callers have to test.
    if (number && BN_bin2bn(bytes_of(bytes), static_cast<int>(bytes.size()), number.get()))
        BN_set_flags(number.get(), BN_FLG_CONSTTIME);
    else
        number.reset();
    return number;
}

// Accepts 1 to n - 1, where n is the group order: the range of both private keys and nonces.
bool in_range(const Group& group, const BIGNUM* scalar) {
    return !BN_is_zero(scalar) && !BN_is_negative(scalar) && BN_cmp(scalar, group.order) < 0;
}

// Called first without a buffer to learn the size, then again to fill it. A size of 0 means
// failure and leaves out empty. The result is a 04 byte followed by x and y: 65 bytes for P-256
// and 97 for P-384.
std::optional<std::string> point_bytes(const EC_GROUP* group, const EC_POINT* point,
                                       BN_CTX* context) {
    std::string out(
        EC_POINT_point2oct(group, point, POINT_CONVERSION_UNCOMPRESSED, nullptr, 0, context), '\0');
    if (out.empty() || EC_POINT_point2oct(group, point, POINT_CONVERSION_UNCOMPRESSED,
                                          reinterpret_cast<unsigned char*>(out.data()), out.size(),
                                          context) != out.size())
        return std::nullopt;
    return out;
}

// int2octets of RFC 6979: the value as big-endian bytes of the field size.
SecretBuffer int2octets(const BIGNUM* value, size_t length) {
    SecretBuffer out(length);
    // Pads with zeros on the left, so a value that happens to be short still fills the field. The
    // HMAC input needs this fixed width.
    BN_bn2binpad(value, out.data(), static_cast<int>(length));
    return out;
}

// The nonce k of RFC 6979 section 3.2 (HMAC_DRBG over the curve's hash).
// For both curves the hash is as long as the order, so bits2int is the
// plain big-endian reading.
BignumHandle rfc6979_nonce(const EcCurve& curve, const Group& group, const BIGNUM* x,
                           std::string_view digest_bytes, BN_CTX* context) {
    size_t hash_length = platform::digest_size(curve.hash);
    SecretBuffer x_octets = int2octets(x, curve.scalar_length);
    BignumHandle h(
        BN_bin2bn(bytes_of(digest_bytes), static_cast<int>(digest_bytes.size()), nullptr));
    // The digest can be larger than the order, so it is reduced before it goes into the seed.
    if (!h || !BN_nnmod(h.get(), h.get(), group.order, context))
        return nullptr;
    SecretBuffer h_octets = int2octets(h.get(), curve.scalar_length);

    std::string v(hash_length, '\x01');
    SecretBuffer k(std::string(hash_length, '\0'));
    auto hmac = [&](std::string_view message) {
        return SecretBuffer(platform::hmac_bytes(curve.hash, k.view(), message));
    };
    // Two rounds mix the private scalar and the digest into k and v, told apart by the separator
    // byte. It is appended as a char, which works for zero too, whereas a string literal would end
    // at the zero.
    for (char separator : {'\0', '\x01'}) {
        std::string seed = v;
        seed += separator;
        seed.append(x_octets.view());
        seed.append(h_octets.view());
        k = hmac(seed);
        // The seed contains the private scalar, so each round hands it to a SecretBuffer once the
        // HMAC has been taken.
        SecretBuffer wipe_seed(std::move(seed));
        v = std::string(hmac(v).view());
    }
    for (;;) {
        std::string t;
        // Hash and scalar are equally long for both curves, 32 or 48 bytes, so one pass fills t
        // and the resize changes nothing.
        while (t.size() < curve.scalar_length) {
            v = std::string(hmac(v).view());
            t += v;
        }
        t.resize(curve.scalar_length);
        BignumHandle candidate = secret_bignum(t);
        // Must follow the line above, because moving t away first would leave nothing to build the
        // candidate from.
        SecretBuffer wipe_t(std::move(t));
        if (!candidate)
            return nullptr;
        if (in_range(group, candidate.get()))
            return candidate;
        // A candidate of zero, or one not below the order, is dropped and not reduced, since
        // reducing would favour some nonces. k and v are then renewed, so the next pass yields a
        // different candidate.
        k = hmac(v + '\0');
        v = std::string(hmac(v).view());
    }
}

// A new EC_KEY knows its curve but has no key material, so the public point is computed from the
// scalar and both halves are set. The scalar's range is not checked here; ecdsa_sign does that
// beforehand.
EcKeyHandle key_with_private(const EcCurve& curve, const BIGNUM* scalar, BN_CTX* context) {
    const Group& group = group_of(curve);
    EcKeyHandle key(EC_KEY_new_by_curve_name(curve.nid));
    EcPointHandle point(EC_POINT_new(group.group.get()));
    if (!key || !point ||
        !EC_POINT_mul(group.group.get(), point.get(), scalar, nullptr, nullptr, context) ||
        !EC_KEY_set_private_key(key.get(), scalar) ||
        !EC_KEY_set_public_key(key.get(), point.get()))
        return nullptr;
    return key;
}

} // namespace

// Returns the address of a shared constant, which is the identity group_of relies on, or null for
// an unknown name. The match is exact.
const EcCurve* ec_curve(std::string_view algorithm) {
    if (algorithm == kP256.algorithm)
        return &kP256;
    if (algorithm == kP384.algorithm)
        return &kP384;
    return nullptr;
}

// Judges the value and not the length, so leading zero bytes make no difference.
bool ec_scalar_valid(const EcCurve& curve, std::string_view scalar) {
    BignumHandle value = secret_bignum(scalar);
    return value && in_range(group_of(curve), value.get());
}

// Brings a scalar to the full length with zeros on the left. A 31-byte P-256 scalar is copied to
// offset 32 - 31 = 1. The size test comes first because a longer input would put that offset
// before the buffer; such an input is refused even if its extra bytes are zeros.
std::optional<SecretBuffer> ec_full_scalar(const EcCurve& curve, std::string_view scalar) {
    if (scalar.size() > curve.scalar_length || !ec_scalar_valid(curve, scalar))
        return std::nullopt;
    SecretBuffer full(curve.scalar_length);
    std::copy(scalar.begin(), scalar.end(), full.data() + curve.scalar_length - scalar.size());
    return full;
}

// The range check keeps out zero, which would give the point at infinity, and values from the
// order upwards, which would repeat the public key of a smaller scalar.
std::optional<std::string> ec_public_from_scalar(const EcCurve& curve, std::string_view scalar) {
    const Group& group = group_of(curve);
    BignumHandle value = secret_bignum(scalar);
    BignumContext context(BN_CTX_new());
    EcPointHandle point(EC_POINT_new(group.group.get()));
    if (!value || !context || !point || !in_range(group, value.get()) ||
        !EC_POINT_mul(group.group.get(), point.get(), value.get(), nullptr, nullptr,
                      context.get())) {
        ERR_clear_error();
        return std::nullopt;
    }
    return point_bytes(group.group.get(), point.get(), context.get());
}

// Accepts compressed and uncompressed encodings and returns the uncompressed form, so equal points
// compare equal as bytes. EC_POINT_oct2point refuses coordinates that are off the curve. The point
// at infinity, encoded as a single zero byte, does decode and needs its own test.
std::optional<std::string> ec_decode_point(const EcCurve& curve, std::string_view bytes) {
    const Group& group = group_of(curve);
    BignumContext context(BN_CTX_new());
    EcPointHandle point(EC_POINT_new(group.group.get()));
    if (!context || !point ||
        EC_POINT_oct2point(group.group.get(), point.get(), bytes_of(bytes), bytes.size(),
                           context.get()) != 1 ||
        EC_POINT_is_at_infinity(group.group.get(), point.get())) {
        ERR_clear_error();
        return std::nullopt;
    }
    return point_bytes(group.group.get(), point.get(), context.get());
}

// Hashes the message, derives the nonce from scalar and digest, and returns a DER signature. No
// randomness is involved, so the same scalar and message give the same nonce.
std::optional<std::string> ecdsa_sign(const EcCurve& curve, std::string_view scalar,
                                      std::string_view message) {
    const Group& group = group_of(curve);
    std::string digest_bytes = platform::hash_bytes(curve.hash, message);
    BignumContext context(BN_CTX_new());
    BignumHandle x = secret_bignum(scalar);
    if (!context || !x || !in_range(group, x.get()))
        return std::nullopt;
    EcKeyHandle key = key_with_private(curve, x.get(), context.get());
    BignumHandle k = rfc6979_nonce(curve, group, x.get(), digest_bytes, context.get());
    // r = (k·G).x mod n; k⁻¹ = k^(n-2) mod n, in constant time.
    EcPointHandle r_point(EC_POINT_new(group.group.get()));
    // The inverse gets secure memory because whoever learns the nonce of a signature can compute
    // the private key from it. The exponent n - 2 is public and needs no such care.
    BignumHandle r(BN_new()), k_inverse(BN_secure_new()), exponent(BN_new());
    // Evaluation order matters, as each step uses the results before it. The exponent n - 2 gives
    // an inverse because the group order is prime. A zero r is refused because the signature would
    // then not depend on the private key.
    bool ready =
        key && k && r_point && r && k_inverse && exponent &&
        EC_POINT_mul(group.group.get(), r_point.get(), k.get(), nullptr, nullptr, context.get()) &&
        EC_POINT_get_affine_coordinates(group.group.get(), r_point.get(), r.get(), nullptr,
                                        context.get()) &&
        BN_nnmod(r.get(), r.get(), group.order, context.get()) && !BN_is_zero(r.get()) &&
        BN_copy(exponent.get(), group.order) && BN_sub_word(exponent.get(), 2) &&
        BN_mod_exp_mont_consttime(k_inverse.get(), k.get(), exponent.get(), group.order,
                                  context.get(), nullptr);
    if (!ready) {
        ERR_clear_error();
        return std::nullopt;
    }
    // Given both the inverse and r, libcrypto uses them instead of drawing its own nonce. The two
    // must come from the same k, or the signature will not verify.
    SignatureHandle signature(ECDSA_do_sign_ex(bytes_of(digest_bytes),
                                               static_cast<int>(digest_bytes.size()),
                                               k_inverse.get(), r.get(), key.get()));
    if (!signature) {
        ERR_clear_error();
        return std::nullopt;
    }
    // The first call only measures. The length varies because DER integers drop leading zeros and
    // add one when the top bit is set; for P-256 it is at most 72 bytes.
    int length = i2d_ECDSA_SIG(signature.get(), nullptr);
    std::string der(length > 0 ? static_cast<size_t>(length) : 0, '\0');
    // i2d_ECDSA_SIG moves the pointer it is given past the bytes written, so it gets a separate
    // variable.
    auto* out = reinterpret_cast<unsigned char*>(der.data());
    if (der.empty() || i2d_ECDSA_SIG(signature.get(), &out) != length)
        return std::nullopt;
    return der;
}

bool ecdsa_verify(const EcCurve& curve, std::string_view point, std::string_view message,
                  std::string_view signature) {
    const Group& group = group_of(curve);
    BignumContext context(BN_CTX_new());
    EcKeyHandle key(EC_KEY_new_by_curve_name(curve.nid));
    EcPointHandle decoded(EC_POINT_new(group.group.get()));
    std::string digest_bytes = platform::hash_bytes(curve.hash, message);
    // The size limit protects the cast to int further down. ECDSA_verify returns 0 for a mismatch
    // and -1 for an error, so only a comparison with 1 means success; a plain truth test would
    // accept the error.
    bool valid =
        context && key && decoded && signature.size() <= INT32_MAX &&
        EC_POINT_oct2point(group.group.get(), decoded.get(), bytes_of(point), point.size(),
                           context.get()) == 1 &&
        EC_KEY_set_public_key(key.get(), decoded.get()) == 1 &&
        ECDSA_verify(0, bytes_of(digest_bytes), static_cast<int>(digest_bytes.size()),
                     bytes_of(signature), static_cast<int>(signature.size()), key.get()) == 1;
    // Cleared whatever the result, because a malformed point or signature is ordinary input here
    // and its errors should not linger for later calls.
    ERR_clear_error();
    return valid;
}

} // namespace tevo::stdlib::secure
