// libcrypto's digest contexts are used directly: they are plain structs,
// so a keyed HMAC state is copied by assignment, and they run the same
// assembly block functions as the EVP layer without its per-call fetch.
// OpenSSL 3.0 marks them deprecated; they remain part of its API.
#define OPENSSL_SUPPRESS_DEPRECATED

#include "runtime/platform/hashes.h"

#include <algorithm>
#include <openssl/crypto.h>
#include <openssl/md5.h>
#include <openssl/sha.h>

namespace tevo::platform {

// The contexts live in HashState's byte array through a cast, so one that outgrew 224 bytes has to
// stop the build here rather than write past the array. Four checks cover six hashes: SHA-224 runs
// on SHA256_CTX and SHA-384 on SHA512_CTX.
static_assert(sizeof(SHA512_CTX) <= 224 && sizeof(SHA256_CTX) <= 224 && sizeof(MD5_CTX) <= 224 &&
              sizeof(SHA_CTX) <= 224);

namespace {

// The largest values block_size and digest_size return. The stack buffers below are sized by them,
// so a hash with a longer block or digest needs these raised too.
constexpr size_t kMaxBlock = 128;
constexpr size_t kMaxDigest = 64;

template <typename Context>
Context* context(unsigned char* storage) {
    return reinterpret_cast<Context*>(storage);
}

} // namespace

size_t block_size(HashId hash) {
    return hash == HashId::sha384 || hash == HashId::sha512 ? 128 : 64;
}

size_t digest_size(HashId hash) {
    switch (hash) {
    case HashId::md5: return 16;
    case HashId::sha1: return 20;
    case HashId::sha224: return 28;
    case HashId::sha256: return 32;
    case HashId::sha384: return 48;
    case HashId::sha512: return 64;
    }
    return 0;
}

HashState::HashState(HashId hash) : m_hash(hash) {
    switch (hash) {
    case HashId::md5: MD5_Init(context<MD5_CTX>(m_context)); break;
    case HashId::sha1: SHA1_Init(context<SHA_CTX>(m_context)); break;
    case HashId::sha224: SHA224_Init(context<SHA256_CTX>(m_context)); break;
    case HashId::sha256: SHA256_Init(context<SHA256_CTX>(m_context)); break;
    case HashId::sha384: SHA384_Init(context<SHA512_CTX>(m_context)); break;
    case HashId::sha512: SHA512_Init(context<SHA512_CTX>(m_context)); break;
    }
}

HashState::~HashState() {
    // A state may hold key material (see hmac_key), and a plain memset on a dying object may be
    // optimised away. Copies wipe themselves in their own destructors.
    OPENSSL_cleanse(m_context, sizeof m_context);
}

void HashState::update(std::string_view bytes) {
    const void* data = bytes.data();
    size_t size = bytes.size();
    switch (m_hash) {
    case HashId::md5: MD5_Update(context<MD5_CTX>(m_context), data, size); break;
    case HashId::sha1: SHA1_Update(context<SHA_CTX>(m_context), data, size); break;
    case HashId::sha224: SHA224_Update(context<SHA256_CTX>(m_context), data, size); break;
    case HashId::sha256: SHA256_Update(context<SHA256_CTX>(m_context), data, size); break;
    case HashId::sha384: SHA384_Update(context<SHA512_CTX>(m_context), data, size); break;
    case HashId::sha512: SHA512_Update(context<SHA512_CTX>(m_context), data, size); break;
    }
}

void HashState::finish(unsigned char* out) {
    switch (m_hash) {
    case HashId::md5: MD5_Final(out, context<MD5_CTX>(m_context)); break;
    case HashId::sha1: SHA1_Final(out, context<SHA_CTX>(m_context)); break;
    case HashId::sha224: SHA224_Final(out, context<SHA256_CTX>(m_context)); break;
    case HashId::sha256: SHA256_Final(out, context<SHA256_CTX>(m_context)); break;
    case HashId::sha384: SHA384_Final(out, context<SHA512_CTX>(m_context)); break;
    case HashId::sha512: SHA512_Final(out, context<SHA512_CTX>(m_context)); break;
    }
}

std::string hash_bytes(HashId hash, std::string_view data) {
    HashState state(hash);
    state.update(data);
    std::string out(digest_size(hash), '\0');
    state.finish(reinterpret_cast<unsigned char*>(out.data()));
    return out;
}

HmacKey hmac_key(HashId hash, std::string_view key) {
    size_t block = block_size(hash);
    // The zeros are part of the result: they fill a short key up to the block. With SHA-256 a
    // 64-byte key is copied as it is, while a 65-byte key becomes its 32-byte digest followed by
    // 32 zeros.
    unsigned char key_block[kMaxBlock] = {};
    if (key.size() > block) {
        HashState long_key(hash);
        long_key.update(key);
        long_key.finish(key_block);
    } else {
        std::copy(key.begin(), key.end(), key_block);
    }
    unsigned char pad[kMaxBlock];
    // Feeds exactly one block, the key block XORed with the mask, so the returned state has that
    // work behind it and a copy starts right at the message.
    auto keyed = [&](unsigned char mask) {
        for (size_t i = 0; i < block; ++i)
            pad[i] = key_block[i] ^ mask;
        HashState state(hash);
        state.update(std::string_view(reinterpret_cast<const char*>(pad), block));
        return state;
    };
    // Both calls share `pad`, which is fine because each state has taken in its bytes before the
    // next call overwrites them.
    HmacKey result{keyed(0x36), keyed(0x5c)};
    OPENSSL_cleanse(key_block, sizeof key_block);
    OPENSSL_cleanse(pad, sizeof pad);
    return result;
}

void hmac_finish(const HmacKey& key, std::string_view message, unsigned char* out) {
    // finish spends a state, so it runs on copies and the same key can serve further messages.
    HashState inner = key.inner;
    inner.update(message);
    unsigned char inner_digest[kMaxDigest];
    inner.finish(inner_digest);
    HashState outer = key.outer;
    // Only digest_size bytes of the buffer were written, 20 of 64 for SHA-1; the rest is
    // uninitialised and must stay out of the hash.
    outer.update(
        std::string_view(reinterpret_cast<const char*>(inner_digest), digest_size(key.inner.id())));
    // `out` needs room for digest_size bytes. It is written only after the message has been read,
    // so the two may overlap.
    outer.finish(out);
    OPENSSL_cleanse(inner_digest, sizeof inner_digest);
}

std::string hmac_bytes(HashId hash, std::string_view key, std::string_view message) {
    std::string out(digest_size(hash), '\0');
    // The temporary key lives until the end of this statement, long enough for the call, and its
    // two states are wiped there.
    hmac_finish(hmac_key(hash, key), message, reinterpret_cast<unsigned char*>(out.data()));
    return out;
}

} // namespace tevo::platform
