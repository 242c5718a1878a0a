// The cost options of the three password-hash algorithms, and the
// derivations themselves.

#include "runtime/stdlib/secure/arguments.h"
#include "runtime/stdlib/secure/password_hash.h"
#include "runtime/stdlib/secure/pbkdf2.h"

#include <argon2.h>
#include <bit>
#include <fmt/format.h>
#include <openssl/evp.h>

namespace tevo::stdlib::secure {

namespace {

TevoCoreError argon2_invalid(std::string_view label) {
    return TevoCoreError::thrown(fmt::format("{} invalid Argon2id options", label));
}

TevoCoreError scrypt_invalid(std::string_view label) {
    return TevoCoreError::thrown(fmt::format("{} invalid scrypt options", label));
}

// The length is checked against the allocation limit before the buffer is made. Iterations have no
// upper bound here; verification applies within_verify_caps beforehand.
Result<SecretBuffer> derive_pbkdf2(std::string_view password, std::string_view salt,
                                   const Value* options, std::string_view label) {
    Pbkdf2Options costs = TRY(pbkdf2_options(options, label));
    if (costs.length > kMaxAllocation)
        return TevoCoreError::thrown(fmt::format("{} option 'length' length is too large", label));
    SecretBuffer out(costs.length);
    pbkdf2_hmac_sha256(password, salt, costs.iterations, out.data(), out.size());
    return out;
}

// One thread computes every lane: the same hash, and no thread of ours.
Result<SecretBuffer> derive_argon2id(std::string_view password, std::string_view salt,
                                     const Value* options, std::string_view label) {
    // Memory is counted in KiB, so the default of 19456 is 19 MiB.
    Argon2idOptions costs = TRY(argon2id_options(options, label));
    // Argon2 needs at least 8 KiB per lane: 4 lanes need a memory cost of 32 or more. For a huge
    // parallelism the product 8 * parallelism could wrap, but the separate limit of 16777215
    // rejects such a value anyway. The UINT32_MAX limits keep the casts below from truncating.
    bool valid = costs.memory >= 8 && costs.memory >= 8 * costs.parallelism &&
                 costs.memory <= kMaxArgon2MemoryKib && costs.iterations >= 1 &&
                 costs.iterations <= UINT32_MAX && costs.parallelism >= 1 &&
                 costs.parallelism <= 16777215 && costs.length >= 4 && costs.length <= UINT32_MAX &&
                 costs.length <= kMaxAllocation;
    if (!valid)
        return argon2_invalid(label);
    // The context holds both sizes in 32 bits, so a longer input would be cut off silently by the
    // casts.
    if (password.size() > UINT32_MAX || salt.size() > UINT32_MAX)
        return TevoCoreError::thrown(fmt::format("{} Argon2id failed", label));
    SecretBuffer out(costs.length);
    // Zero initialisation leaves the optional secret, associated data and allocator callbacks
    // unset, so the library uses its own allocation.
    argon2_context context{};
    context.out = out.data();
    context.outlen = static_cast<uint32_t>(costs.length);
    // The context wants non-const pointers. The default flags don't ask the library to wipe the
    // password, so the caller's bytes stay unchanged.
    context.pwd = reinterpret_cast<uint8_t*>(const_cast<char*>(password.data()));
    context.pwdlen = static_cast<uint32_t>(password.size());
    context.salt = reinterpret_cast<uint8_t*>(const_cast<char*>(salt.data()));
    context.saltlen = static_cast<uint32_t>(salt.size());
    context.t_cost = static_cast<uint32_t>(costs.iterations);
    context.m_cost = static_cast<uint32_t>(costs.memory);
    context.lanes = static_cast<uint32_t>(costs.parallelism);
    context.threads = 1;
    context.version = ARGON2_VERSION_13;
    context.flags = ARGON2_DEFAULT_FLAGS;
    // The library makes its own checks as well; a salt under 8 bytes, for one, is refused here.
    if (argon2_ctx(&context, Argon2_id) != ARGON2_OK)
        return TevoCoreError::thrown(fmt::format("{} Argon2id failed", label));
    return out;
}

// The order of the tests matters: p is known to be at least 1 before anything is divided by it,
// and r is held to 2^30 / p before r * p is computed, so the product can't overflow.
// scrypt_options has already ensured that the cost is at least 2. With the default cost of 131072,
// the buffer limit allows r up to 2^30 / 128 / 131072 = 64.
Result<SecretBuffer> derive_scrypt(std::string_view password, std::string_view salt,
                                   const Value* options, std::string_view label) {
    ScryptOptions costs = TRY(scrypt_options(options, label));
    // 128·r·N and 128·r·p are the sizes of scrypt's two buffers.
    bool valid = costs.length >= 10 && costs.length <= 64 && costs.r >= 1 && costs.p >= 1 &&
                 costs.log_n < 16 * costs.r && costs.r <= (uint64_t{1} << 30) / costs.p &&
                 costs.r * costs.p < (uint64_t{1} << 30) &&
                 costs.r <= kMaxScryptBuffer / 128 / costs.cost &&
                 costs.r <= kMaxScryptBuffer / 128 / costs.p;
    if (!valid)
        return scrypt_invalid(label);
    // OpenSSL refuses to run if its working memory exceeds the limit it is given, and its built-in
    // limit is too low for the default costs. This is the amount it counts: N + 2 blocks of 128·r
    // bytes plus p more. For N = 131072, r = 8 and p = 1 that is 1024 * 131074 + 1024 = 134220800
    // bytes.
    uint64_t memory = 128 * costs.r * (costs.cost + 2) + 128 * costs.r * costs.p;
    SecretBuffer out(costs.length);
    if (EVP_PBE_scrypt(password.data(), password.size(),
                       reinterpret_cast<const unsigned char*>(salt.data()), salt.size(), costs.cost,
                       costs.r, costs.p, memory, out.data(), out.size()) != 1)
        return TevoCoreError::thrown(fmt::format("{} scrypt failed", label));
    return out;
}

} // namespace

// These names are both what scripts pass as the algorithm option and what default_algorithm
// returns.
std::string_view algorithm_name(PasswordAlgorithm algorithm) {
    switch (algorithm) {
    case PasswordAlgorithm::pbkdf2_sha256: return "pbkdf2-sha256";
    case PasswordAlgorithm::argon2id: return "argon2id";
    case PasswordAlgorithm::scrypt: return "scrypt";
    }
    return {};
}

// Absence gives the default, a value that isn't a String is a Type exception, and an unknown name
// is an ordinary thrown error.
Result<PasswordAlgorithm> password_hash_algorithm(const Value* options, std::string_view label) {
    const Value* value = options ? entry(*options, "algorithm") : nullptr;
    if (!given(value))
        return PasswordAlgorithm::pbkdf2_sha256;
    if (!value->is_string())
        return TevoCoreError::thrown_exception(
            ExceptionClass::Type,
            fmt::format("option 'algorithm' expects String, got {}", value->type_name()));
    std::string_view name = value->text();
    // Matching goes through algorithm_name, so each spelling exists once; a new algorithm must
    // also join this list to be selectable.
    for (PasswordAlgorithm algorithm :
         {PasswordAlgorithm::pbkdf2_sha256, PasswordAlgorithm::argon2id, PasswordAlgorithm::scrypt})
        if (algorithm_name(algorithm) == name)
            return algorithm;
    return TevoCoreError::thrown(
        fmt::format("{} password hash algorithm '{}' is not available", label, name));
}

// Only reads the values; the limit on length is applied in derive_pbkdf2.
Result<Pbkdf2Options> pbkdf2_options(const Value* options, std::string_view label) {
    Pbkdf2Options costs{};
    costs.iterations = TRY(option_positive_integer(options, "iterations", 600000, label));
    costs.length = TRY(option_positive_integer(options, "length", 32, label));
    return costs;
}

// Range checks are left to derive_argon2id, so needs_rehash can compare against costs that a
// derivation would refuse.
Result<Argon2idOptions> argon2id_options(const Value* options, std::string_view label) {
    Argon2idOptions costs{};
    costs.memory = TRY(option_positive_integer(options, "memory", 19456, label));
    costs.iterations = TRY(option_positive_integer(options, "iterations", 2, label));
    costs.parallelism = TRY(option_positive_integer(options, "parallelism", 1, label));
    costs.length = TRY(option_positive_integer(options, "length", 32, label));
    return costs;
}

// The cost N can be given directly or as its base-2 logarithm, and a cost entry takes precedence.
// Both fields of the result describe the same N: log_n = 15 alone gives cost 32768, and cost =
// 32768 gives log_n 15.
Result<ScryptOptions> scrypt_options(const Value* options, std::string_view label) {
    ScryptOptions costs{};
    uint64_t log_n = TRY(option_positive_integer(options, "log_n", 17, label));
    bool cost_given = options && entry(*options, "cost");
    // Without a cost entry, log_n is the shift count, and shifting a 64-bit value by 64 or more is
    // undefined.
    if (!cost_given && log_n >= 64)
        return scrypt_invalid(label);
    // The default is computed even when a cost is given and log_n went unchecked, so the mask
    // keeps the shift defined.
    costs.cost = TRY(option_positive_integer(options, "cost", uint64_t{1} << (log_n & 63), label));
    // N = 1 is a power of two as well, but scrypt requires N above 1.
    if (costs.cost < 2 || !std::has_single_bit(costs.cost))
        return TevoCoreError::thrown(fmt::format("{} option 'cost' must be a power of two", label));
    // For a power of two the count of trailing zeros is the exact logarithm; this replaces
    // whatever log_n the options held.
    costs.log_n = static_cast<uint64_t>(std::countr_zero(costs.cost));
    costs.r = TRY(option_positive_integer(options, "r", 8, label));
    costs.p = TRY(option_positive_integer(options, "p", 1, label));
    costs.length = TRY(option_positive_integer(options, "length", 32, label));
    return costs;
}

// Shared by hash, derive_key and verify. For verify, the options are the parameters parsed from
// the stored string, so the same range checks apply to them.
Result<SecretBuffer> password_hash_derive_bytes(std::string_view password,
                                                PasswordAlgorithm algorithm, std::string_view salt,
                                                const Value* options, std::string_view label) {
    switch (algorithm) {
    case PasswordAlgorithm::pbkdf2_sha256: return derive_pbkdf2(password, salt, options, label);
    case PasswordAlgorithm::argon2id: return derive_argon2id(password, salt, options, label);
    case PasswordAlgorithm::scrypt: return derive_scrypt(password, salt, options, label);
    }
    return TevoCoreError::runtime("unknown password hash algorithm");
}

} // namespace tevo::stdlib::secure
