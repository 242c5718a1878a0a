#pragma once

// The hash functions std/digest and std/secure compute with: MD5, SHA-1
// and SHA-2 from libcrypto's block functions, and HMAC (RFC 2104) as our
// own code over them.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace tevo::platform {

enum class HashId : uint8_t { md5, sha1, sha224, sha256, sha384, sha512 };

// Block size B and digest length in bytes.
size_t block_size(HashId hash);
size_t digest_size(HashId hash);

// An incremental hash: feed bytes with `update`, take the digest once with
// `finish`. Holds no memory outside itself.
class HashState {
public:
    explicit HashState(HashId hash);
    ~HashState();
    HashState(const HashState&) = default;
    HashState& operator=(const HashState&) = default;

    HashId id() const { return m_hash; }
    void update(std::string_view bytes);
    // Writes digest_size bytes to `out`; the state is spent afterwards.
    void finish(unsigned char* out);

private:
    HashId m_hash;
    // Large and aligned enough for the biggest of libcrypto's contexts.
    alignas(16) unsigned char m_context[224];
};

std::string hash_bytes(HashId hash, std::string_view data);

// HMAC as RFC 2104 defines it: a key longer than B is hashed first; the
// key block, the message and the inner digest go straight into the hash
// states, so the message is never copied.
std::string hmac_bytes(HashId hash, std::string_view key, std::string_view message);
inline std::string hmac_sha256_bytes(std::string_view key, std::string_view data) {
    return hmac_bytes(HashId::sha256, key, data);
}

// The inner and outer states of HMAC after their key blocks: what every
// HMAC under one key starts from (PBKDF2 copies them for each round).
struct HmacKey {
    HashState inner;
    HashState outer;
};
HmacKey hmac_key(HashId hash, std::string_view key);
// Finishes one HMAC from copies of the keyed states.
void hmac_finish(const HmacKey& key, std::string_view message, unsigned char* out);

} // namespace tevo::platform
