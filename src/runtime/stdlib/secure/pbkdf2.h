#pragma once

// PBKDF2 (RFC 8018) with HMAC-SHA256 as its pseudo-random function.

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace tevo::stdlib::secure {

void pbkdf2_hmac_sha256(std::string_view password, std::string_view salt, uint64_t iterations,
                        unsigned char* out, size_t length);

} // namespace tevo::stdlib::secure
