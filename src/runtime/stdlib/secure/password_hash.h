#pragma once

// Password hashing: the three algorithms, their cost options, and the
// self-describing hash strings:
//   $tevo-pbkdf2-sha256$v=1$i={},l={}${salt}${hash}   (URL-safe base64)
//   $argon2id$v=19$m={},t={},p={}${salt}${hash}        (standard base64)
//   $scrypt$ln={},r={},p={},l={}${salt}${hash}         (URL-safe base64)

#include "common/result.h"
#include "runtime/stdlib/secure/secrets.h"
#include "runtime/value/value.h"

#include <absl/container/flat_hash_map.h>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tevo::stdlib::secure {

enum class PasswordAlgorithm : uint8_t { pbkdf2_sha256, argon2id, scrypt };

// The most memory one hash may take, whether its costs come from options
// or from a stored string: Argon2id's memory cost in KiB (2 GiB) and each
// of scrypt's two buffers, 128·r·N and 128·r·p bytes.
inline constexpr uint64_t kMaxArgon2MemoryKib = 2 * 1024 * 1024;
inline constexpr uint64_t kMaxScryptBuffer = uint64_t{1} << 30;

std::string_view algorithm_name(PasswordAlgorithm algorithm);

struct Pbkdf2Options {
    uint64_t iterations;
    uint64_t length;
};
struct Argon2idOptions {
    uint64_t memory;
    uint64_t iterations;
    uint64_t parallelism;
    uint64_t length;
};
struct ScryptOptions {
    uint64_t log_n;
    uint64_t cost;
    uint64_t r;
    uint64_t p;
    uint64_t length;
};

// The cost options of one algorithm, with their defaults, from options
// that are a Dict or nullptr.
Result<Pbkdf2Options> pbkdf2_options(const Value* options, std::string_view label);
Result<Argon2idOptions> argon2id_options(const Value* options, std::string_view label);
Result<ScryptOptions> scrypt_options(const Value* options, std::string_view label);

// The `algorithm` option; absent or Null gives pbkdf2-sha256.
Result<PasswordAlgorithm> password_hash_algorithm(const Value* options, std::string_view label);

Result<SecretBuffer> password_hash_derive_bytes(std::string_view password,
                                                PasswordAlgorithm algorithm, std::string_view salt,
                                                const Value* options, std::string_view label);

// A hash string taken apart. `parameters` maps option names to Numbers,
// so that the option readers of `hash` serve verification too.
struct ParsedPasswordHash {
    PasswordAlgorithm algorithm;
    std::string salt;
    SecretBuffer derived;
    Value parameters; // a Dict

    // A parameter as a whole number, when it is one.
    std::optional<uint64_t> number(std::string_view name) const;
};

std::optional<ParsedPasswordHash> parse_password_hash(std::string_view text);
std::optional<absl::flat_hash_map<std::string, std::string>>
parse_param_list(std::string_view text);
std::optional<uint64_t>
parse_usize_param(const absl::flat_hash_map<std::string, std::string>& params,
                  std::string_view key);

// Whether a parsed string's costs are small enough to derive from: a
// stored string chooses its own costs, and one that would run for hours
// or exhaust memory verifies false at once.
bool within_verify_caps(const ParsedPasswordHash& parsed);

} // namespace tevo::stdlib::secure
