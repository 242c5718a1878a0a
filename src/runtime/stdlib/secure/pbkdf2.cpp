// Every round after the first is two SHA-256 compressions of one padded
// block each: the keyed inner and outer states are computed once, and a
// round copies them and runs libcrypto's block function directly.
#define OPENSSL_SUPPRESS_DEPRECATED

#include "runtime/stdlib/secure/pbkdf2.h"

#include "runtime/platform/hashes.h"

#include <algorithm>
#include <openssl/crypto.h>
#include <openssl/sha.h>

namespace tevo::stdlib::secure {

namespace {

constexpr size_t kBlock = 64;
constexpr size_t kDigest = 32;

struct KeyedStates {
    SHA256_CTX inner;
    SHA256_CTX outer;
};

// The states after the key block XOR ipad and XOR opad.
KeyedStates keyed_states(std::string_view password) {
    unsigned char key[kBlock] = {};
    if (password.size() > kBlock)
        SHA256(reinterpret_cast<const unsigned char*>(password.data()), password.size(), key);
    else
        std::copy(password.begin(), password.end(), key);
    KeyedStates states;
    unsigned char pad[kBlock];
    for (size_t i = 0; i < kBlock; ++i)
        pad[i] = key[i] ^ 0x36;
    SHA256_Init(&states.inner);
    SHA256_Update(&states.inner, pad, kBlock);
    for (size_t i = 0; i < kBlock; ++i)
        pad[i] = key[i] ^ 0x5c;
    SHA256_Init(&states.outer);
    SHA256_Update(&states.outer, pad, kBlock);
    OPENSSL_cleanse(key, sizeof key);
    OPENSSL_cleanse(pad, sizeof pad);
    return states;
}

// A 32-byte message after a 64-byte key block, padded: 0x80, zeros, and
// the bit length 768 in the last two bytes.
void pad_block(unsigned char* block) {
    std::fill(block + kDigest, block + kBlock, 0);
    block[kDigest] = 0x80;
    block[kBlock - 2] = 0x03;
}

void store_state(const SHA256_CTX& state, unsigned char* out) {
    for (size_t i = 0; i < 8; ++i) {
        out[4 * i] = static_cast<unsigned char>(state.h[i] >> 24);
        out[4 * i + 1] = static_cast<unsigned char>(state.h[i] >> 16);
        out[4 * i + 2] = static_cast<unsigned char>(state.h[i] >> 8);
        out[4 * i + 3] = static_cast<unsigned char>(state.h[i]);
    }
}

} // namespace

void pbkdf2_hmac_sha256(std::string_view password, std::string_view salt, uint64_t iterations,
                        unsigned char* out, size_t length) {
    KeyedStates keyed = keyed_states(password);
    unsigned char inner_block[kBlock];
    unsigned char outer_block[kBlock];
    pad_block(inner_block);
    pad_block(outer_block);
    unsigned char u[kDigest];
    unsigned char t[kDigest];
    for (uint32_t index = 1; length > 0; ++index) {
        // U1 = HMAC(P, S || INT(index))
        unsigned char counter[4] = {
            static_cast<unsigned char>(index >> 24), static_cast<unsigned char>(index >> 16),
            static_cast<unsigned char>(index >> 8), static_cast<unsigned char>(index)};
        SHA256_CTX state = keyed.inner;
        SHA256_Update(&state, salt.data(), salt.size());
        SHA256_Update(&state, counter, sizeof counter);
        SHA256_Final(outer_block, &state);
        state = keyed.outer;
        SHA256_Transform(&state, outer_block);
        store_state(state, u);
        std::copy_n(u, kDigest, t);
        for (uint64_t round = 1; round < iterations; ++round) {
            std::copy_n(u, kDigest, inner_block);
            state = keyed.inner;
            SHA256_Transform(&state, inner_block);
            store_state(state, outer_block);
            state = keyed.outer;
            SHA256_Transform(&state, outer_block);
            store_state(state, u);
            for (size_t i = 0; i < kDigest; ++i)
                t[i] ^= u[i];
        }
        size_t take = std::min(length, kDigest);
        std::copy_n(t, take, out);
        out += take;
        length -= take;
    }
    OPENSSL_cleanse(&keyed, sizeof keyed);
    OPENSSL_cleanse(inner_block, sizeof inner_block);
    OPENSSL_cleanse(outer_block, sizeof outer_block);
    OPENSSL_cleanse(u, sizeof u);
    OPENSSL_cleanse(t, sizeof t);
}

} // namespace tevo::stdlib::secure
