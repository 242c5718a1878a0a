// PasswordHash: hash, verify, needs_rehash, derive_key, default_algorithm.

#include "runtime/stdlib/secure/password_hash.h"

#include "runtime/stdlib/secure/arguments.h"
#include "runtime/stdlib/secure/methods.h"
#include "runtime/stdlib/secure/random.h"
#include "runtime/stdlib/secure/unpadded_base64.h"

#include <fmt/format.h>
#include <openssl/crypto.h>

namespace tevo::stdlib::secure {

namespace {

// Applies only to a salt generated here; one passed in the options is not held to this length.
constexpr size_t kSaltLength = 16;

// A password as an owned copy of its bytes, wiped when done.
Result<SecretBuffer> password_arg(const Value* value, std::string_view label) {
    return SecretBuffer(TRY(string_bytes_arg(value, label)));
}

// With no options, or no salt entry, a fresh random salt is made. An entry that is present, even a
// Null one, goes to binary_arg instead. The result is an owned string because password_hash uses
// the same salt twice, for the derivation and for the encoded text.
Result<std::string> salt_option(const Value* options, std::string_view label) {
    const Value* salt = options ? entry(*options, "salt") : nullptr;
    if (!salt)
        return random_string(kSaltLength);
    return std::string(TRY(binary_arg(salt, label, "BinaryString salt")));
}

// Writes the costs into the text so that verification can repeat the derivation without the
// caller's options. They are read again through the same readers the derivation used, so both see
// the same numbers. With the default options the text begins
// $tevo-pbkdf2-sha256$v=1$i=600000,l=32$.
Result<std::string> encode_hash(PasswordAlgorithm algorithm, const Value* options,
                                std::string_view salt, std::string_view derived,
                                std::string_view label) {
    switch (algorithm) {
    case PasswordAlgorithm::pbkdf2_sha256: {
        Pbkdf2Options costs = TRY(pbkdf2_options(options, label));
        return fmt::format("$tevo-pbkdf2-sha256$v=1$i={},l={}${}${}", costs.iterations,
                           costs.length, base64_encode(salt, base64::Alphabet::UrlSafe),
                           base64_encode(derived, base64::Alphabet::UrlSafe));
    }
    // This form has no length field; the length is known only from the decoded hash bytes.
    case PasswordAlgorithm::argon2id: {
        Argon2idOptions costs = TRY(argon2id_options(options, label));
        return fmt::format("$argon2id$v=19$m={},t={},p={}${}${}", costs.memory, costs.iterations,
                           costs.parallelism, base64_encode(salt, base64::Alphabet::Standard),
                           base64_encode(derived, base64::Alphabet::Standard));
    }
    case PasswordAlgorithm::scrypt: {
        // The ln field follows the cost in effect, not the log_n option as given: a cost of 32768
        // is written as ln=15.
        ScryptOptions costs = TRY(scrypt_options(options, label));
        return fmt::format("$scrypt$ln={},r={},p={},l={}${}${}", costs.log_n, costs.r, costs.p,
                           costs.length, base64_encode(salt, base64::Alphabet::UrlSafe),
                           base64_encode(derived, base64::Alphabet::UrlSafe));
    }
    }
    return std::string();
}

// Whether the stored costs fall short of the wanted ones.
Result<bool> weaker_than_wanted(const ParsedPasswordHash& parsed, const Value* options,
                                std::string_view label) {
    // A parameter that is absent or not a whole number counts as 0, which is below any positive
    // cost and so leads to a rehash.
    auto stored = [&](std::string_view name) { return parsed.number(name).value_or(0); };
    uint64_t stored_length = parsed.derived.size();
    switch (parsed.algorithm) {
    case PasswordAlgorithm::pbkdf2_sha256: {
        Pbkdf2Options wanted = TRY(pbkdf2_options(options, label));
        // Iterations are a lower bound, while the length must match exactly. A stored 700000
        // against a wanted 600000 passes, but 64 stored bytes against 32 wanted give true.
        return stored("iterations") < wanted.iterations || stored_length != wanted.length;
    }
    case PasswordAlgorithm::argon2id: {
        Argon2idOptions wanted = TRY(argon2id_options(options, label));
        // Memory and iterations are lower bounds; parallelism and length must be equal, so 2
        // stored lanes against 1 wanted give true.
        return stored("memory") < wanted.memory || stored("iterations") < wanted.iterations ||
               stored("parallelism") != wanted.parallelism || stored_length != wanted.length;
    }
    case PasswordAlgorithm::scrypt: {
        ScryptOptions wanted = TRY(scrypt_options(options, label));
        // Only log_n is a lower bound here; a larger stored r or p still counts as a difference.
        return stored("log_n") < wanted.log_n || stored("r") != wanted.r ||
               stored("p") != wanted.p || stored_length != wanted.length;
    }
    }
    return true;
}

} // namespace

// The derivation checks the costs, so encode_hash runs only with costs that have already produced
// a hash.
Result<Value> password_hash(NativeCall& call) {
    constexpr std::string_view kLabel = "PasswordHash.hash";
    const Positional& arguments = call.positional();
    TRY(argument_count(arguments, kLabel, 1, 2));
    SecretBuffer password = TRY(password_arg(argument(arguments, 0), kLabel));
    const Value* options = TRY(options_arg(argument(arguments, 1), kLabel));
    PasswordAlgorithm algorithm = TRY(password_hash_algorithm(options, kLabel));
    std::string salt = TRY(salt_option(options, kLabel));
    SecretBuffer derived =
        TRY(password_hash_derive_bytes(password.view(), algorithm, salt, options, kLabel));
    return Value::string(TRY(encode_hash(algorithm, options, salt, derived.view(), kLabel)));
}

// Wrong argument types or counts are errors, but a hash string that can't be parsed or derived
// from is simply a failed match and gives false.
Result<Value> password_hash_verify(NativeCall& call) {
    constexpr std::string_view kLabel = "PasswordHash.verify";
    const Positional& arguments = call.positional();
    TRY(expect_count("verify", arguments.size(), 2));
    SecretBuffer password = TRY(password_arg(argument(arguments, 0), kLabel));
    std::string_view encoded =
        TRY(string_arg(argument(arguments, 1), kLabel, "String encoded_hash"));
    std::optional<ParsedPasswordHash> parsed = parse_password_hash(encoded);
    // The caps must be tested before the derivation, because the costs come from the string
    // itself.
    if (!parsed || !within_verify_caps(*parsed))
        return Value::boolean(false);
    // The parsed parameters take the place of the options, so a string with i=1000 is derived with
    // 1000 iterations whatever the current default is.
    Result<SecretBuffer> derived = password_hash_derive_bytes(
        password.view(), parsed->algorithm, parsed->salt, &parsed->parameters, kLabel);
    // The sizes must agree before the comparison, which reads the stored length from both buffers.
    if (derived.is_error() || derived.value().size() != parsed->derived.size())
        return Value::boolean(false);
    // CRYPTO_memcmp takes the same time wherever the first difference lies, unlike memcmp.
    return Value::boolean(
        CRYPTO_memcmp(derived.value().data(), parsed->derived.data(), parsed->derived.size()) == 0);
}

// Works from the string and the options alone, without the password. With no options the wanted
// algorithm is pbkdf2-sha256, so an argon2id string gives true at once, whatever its costs.
Result<Value> password_hash_needs_rehash(NativeCall& call) {
    constexpr std::string_view kLabel = "PasswordHash.needs_rehash";
    const Positional& arguments = call.positional();
    TRY(argument_count(arguments, kLabel, 1, 2));
    std::string_view encoded =
        TRY(string_arg(argument(arguments, 0), kLabel, "String encoded_hash"));
    const Value* options = TRY(options_arg(argument(arguments, 1), kLabel));
    PasswordAlgorithm wanted = TRY(password_hash_algorithm(options, kLabel));
    std::optional<ParsedPasswordHash> parsed = parse_password_hash(encoded);
    if (!parsed || parsed->algorithm != wanted)
        return Value::boolean(true);
    // Cost options are read only here, so an invalid one raises an error only when the algorithms
    // agree.
    return Value::boolean(TRY(weaker_than_wanted(*parsed, options, kLabel)));
}

Result<Value> password_hash_derive_key(NativeCall& call) {
    constexpr std::string_view kLabel = "PasswordHash.derive_key";
    const Positional& arguments = call.positional();
    TRY(argument_count(arguments, kLabel, 1, 2));
    SecretBuffer password = TRY(password_arg(argument(arguments, 0), kLabel));
    const Value* options = TRY(options_arg(argument(arguments, 1), kLabel));
    PasswordAlgorithm algorithm = TRY(password_hash_algorithm(options, kLabel));
    // The salt is required because only the derived bytes are returned: with a random salt the
    // caller could never derive the same key again. This test also protects the dereference of
    // options below.
    if (!options)
        return TevoCoreError::thrown(fmt::format("{} expects BinaryString salt", kLabel));
    std::string_view salt = TRY(binary_arg(entry(*options, "salt"), kLabel, "BinaryString salt"));
    SecretBuffer derived =
        TRY(password_hash_derive_bytes(password.view(), algorithm, salt, options, kLabel));
    return secret_value(derived.view());
}

// Has to name the same algorithm that password_hash_algorithm falls back to; the two are written
// separately.
Result<Value> password_hash_default_algorithm(NativeCall& call) {
    TRY(expect_count(call, 0));
    return Value::string(algorithm_name(PasswordAlgorithm::pbkdf2_sha256));
}

} // namespace tevo::stdlib::secure
