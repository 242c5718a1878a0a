// Cipher: AES-256-GCM and ChaCha20-Poly1305 in a versioned envelope
// {version: 1, algorithm, nonce, ciphertext, tag}.

#include "runtime/stdlib/secure/arguments.h"
#include "runtime/stdlib/secure/methods.h"
#include "runtime/stdlib/secure/openssl_handles.h"
#include "runtime/stdlib/secure/random.h"
#include "runtime/stdlib/secure/secrets.h"
#include "runtime/value/records.h"

#include <climits>
#include <fmt/format.h>
#include <openssl/evp.h>

namespace tevo::stdlib::secure {

namespace cipher_meta {

// Lengths are in bytes. The cipher member is a getter rather than an EVP_CIPHER pointer, which
// lets the two constants below be constexpr; set_up calls it. cipher_decrypt compares algorithms
// by address, so pass pointers or references to these constants around, not copies.
struct Algorithm {
    std::string_view name;
    size_t key_length;
    size_t nonce_length;
    size_t tag_length;
    const EVP_CIPHER* (*cipher)();
};

constexpr Algorithm AES_256_GCM{"aes-256-gcm", 32, 12, 16, EVP_aes_256_gcm};
constexpr Algorithm CHACHA20_POLY1305{"chacha20-poly1305", 32, 12, 16, EVP_chacha20_poly1305};

} // namespace cipher_meta

namespace {

using cipher_meta::Algorithm;

// Settings read from the optional last argument, with defaults that stand when it is missing. aad
// is a view and owns nothing, so its bytes must stay alive while the options are in use.
struct CipherOptions {
    const Algorithm* algorithm = &cipher_meta::AES_256_GCM;
    std::string_view aad;
    // Tells a caller who asked for AES-256-GCM from one who named nothing, since the algorithm
    // pointer is the same in both cases.
    bool names_algorithm = false;
};

// Turns an optional name into one of the two constants. A value that was not given selects
// AES-256-GCM, and this holds for an envelope without an algorithm entry as well as for options.
// The match is exact, so "AES-256-GCM" in capitals is an error.
Result<const Algorithm*> cipher_algorithm(const Value* value, std::string_view label) {
    if (!given(value))
        return &cipher_meta::AES_256_GCM;
    if (!value->is_string())
        return TevoCoreError::thrown(
            fmt::format("{} only supports aes-256-gcm and chacha20-poly1305", label));
    for (const Algorithm* algorithm : {&cipher_meta::AES_256_GCM, &cipher_meta::CHACHA20_POLY1305})
        if (algorithm->name == value->text())
            return algorithm;
    return TevoCoreError::thrown(
        fmt::format("{} cipher algorithm '{}' is not available", label, value->text()));
}

Result<CipherOptions> cipher_options(const Value* value, std::string_view label) {
    CipherOptions options;
    const Value* table = TRY(options_arg(value, label));
    if (!table)
        return options;
    const Value* algorithm = entry(*table, "algorithm");
    options.algorithm = TRY(cipher_algorithm(algorithm, label));
    // cipher_algorithm has already replaced a missing name by the default, so whether one was
    // given has to be recorded from the raw entry.
    options.names_algorithm = given(algorithm);
    const Value* aad = entry(*table, "aad");
    if (given(aad))
        options.aad = TRY(binary_arg(aad, label, "BinaryString aad"));
    return options;
}

// The length check must come before set_up: EVP_CipherInit_ex is not told the key length and reads
// as many bytes as the cipher needs, so a shorter key would be read past its end.
Result<std::string_view> cipher_key(const Value* value, std::string_view label,
                                    const Algorithm& algorithm) {
    std::string_view key = TRY(binary_arg(value, label, "BinaryString key"));
    if (key.size() != algorithm.key_length)
        return TevoCoreError::thrown(
            fmt::format("{} expects a {}-byte key", label, algorithm.key_length));
    return key;
}

// Fetches one binary entry of the envelope. With check_length false, as for the ciphertext,
// expected_length is ignored and any size passes, including zero.
Result<std::string_view> envelope_bytes(const Value& envelope, std::string_view name,
                                        std::string_view label, bool check_length,
                                        size_t expected_length) {
    std::string_view bytes = TRY(
        binary_arg(entry(envelope, name), label, fmt::format("BinaryString envelope.{}", name)));
    if (check_length && bytes.size() != expected_length)
        return TevoCoreError::thrown(
            fmt::format("{} expects envelope.{} to be {} bytes", label, name, expected_length));
    return bytes;
}

// Builds the dictionary that cipher_decrypt reads back. The entry names and the version number
// must stay in step with the checks there.
Value cipher_envelope_value(const Algorithm& algorithm, std::string nonce, std::string ciphertext,
                            std::string tag) {
    auto* table = new DictBuffer();
    table->entries.insert_or_assign("version", Value::number(1));
    table->entries.insert_or_assign("algorithm", Value::string(algorithm.name));
    table->entries.insert_or_assign("nonce", Value::binary(std::move(nonce)));
    table->entries.insert_or_assign("ciphertext", Value::binary(std::move(ciphertext)));
    table->entries.insert_or_assign("tag", Value::binary(std::move(tag)));
    return make_dict(Kind::Dict, table);
}

// EVP takes int lengths: longer data goes through in pieces.
bool update_all(EVP_CIPHER_CTX* context, unsigned char* out, std::string_view in) {
    // Small enough to fit an int. An input of 3 GiB, 3221225472 bytes, takes four updates: three
    // of 1073741823 bytes and a last one of 3.
    constexpr size_t kPiece = INT_MAX / 2;
    size_t done = 0;
    // The body runs once even for empty input, as a zero-length update.
    do {
        size_t piece = std::min(kPiece, in.size() - done);
        int written = 0;
        // A null out marks the input as additional data, which yields no output. Otherwise both
        // algorithms write as many bytes as they read, so the same offset serves input and output
        // and the written count is not needed.
        if (EVP_CipherUpdate(context, out ? out + done : nullptr, &written,
                             reinterpret_cast<const unsigned char*>(in.data()) + done,
                             static_cast<int>(piece)) != 1)
            return false;
        done += piece;
    } while (done < in.size());
    return true;
}

// Works in three steps whose order matters: select the cipher, set the nonce length, then load key
// and nonce. The nonce is read with the length in force at that moment, so it cannot be loaded
// with the first step. The null cipher in the last step keeps the one already selected.
bool set_up(EVP_CIPHER_CTX* context, const Algorithm& algorithm, std::string_view key,
            std::string_view nonce, bool encrypt) {
    auto* key_bytes = reinterpret_cast<const unsigned char*>(key.data());
    auto* nonce_bytes = reinterpret_cast<const unsigned char*>(nonce.data());
    return EVP_CipherInit_ex(context, algorithm.cipher(), nullptr, nullptr, nullptr, encrypt) ==
               1 &&
           EVP_CIPHER_CTX_ctrl(context, EVP_CTRL_AEAD_SET_IVLEN, static_cast<int>(nonce.size()),
                               nullptr) == 1 &&
           EVP_CipherInit_ex(context, nullptr, nullptr, key_bytes, nonce_bytes, encrypt) == 1;
}

} // namespace

// Takes plaintext, key and options. The options are read before the key because the algorithm
// decides the key length that cipher_key demands.
Result<Value> cipher_encrypt(NativeCall& call) {
    constexpr std::string_view kLabel = "Cipher.encrypt";
    const Positional& arguments = call.positional();
    TRY(argument_count(arguments, kLabel, 2, 3));
    std::string_view plaintext =
        TRY(binary_arg(argument(arguments, 0), kLabel, "BinaryString plaintext"));
    CipherOptions options = TRY(cipher_options(argument(arguments, 2), kLabel));
    const Algorithm& algorithm = *options.algorithm;
    std::string_view key = TRY(cipher_key(argument(arguments, 1), kLabel, algorithm));
    // A new nonce for each call: repeating one under the same key would break both the secrecy and
    // the authentication of these algorithms. It travels in the envelope because decryption needs
    // the same bytes.
    std::string nonce = TRY(random_string(algorithm.nonce_length));

    CipherContext context(EVP_CIPHER_CTX_new());
    // Neither algorithm pads, so the ciphertext is exactly as long as the plaintext.
    std::string ciphertext(plaintext.size(), '\0');
    std::string tag(algorithm.tag_length, '\0');
    unsigned char final_block[EVP_MAX_BLOCK_LENGTH];
    int final_length = 0;
    // The chain stops at the first failure. Additional data has to go in before the plaintext, and
    // the tag can be read only after EVP_CipherFinal_ex has finished the computation.
    bool done =
        context && set_up(context.get(), algorithm, key, nonce, true) &&
        (options.aad.empty() || update_all(context.get(), nullptr, options.aad)) &&
        update_all(context.get(), reinterpret_cast<unsigned char*>(ciphertext.data()), plaintext) &&
        EVP_CipherFinal_ex(context.get(), final_block, &final_length) == 1 &&
        EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_AEAD_GET_TAG, static_cast<int>(tag.size()),
                            tag.data()) == 1;
    if (!done)
        return TevoCoreError::thrown("Cipher.encrypt failed");
    return cipher_envelope_value(algorithm, std::move(nonce), std::move(ciphertext),
                                 std::move(tag));
}

// Checks the envelope first, then options and key, and does no decryption until all of them have
// passed.
Result<Value> cipher_decrypt(NativeCall& call) {
    constexpr std::string_view kLabel = "Cipher.decrypt";
    const Positional& arguments = call.positional();
    TRY(argument_count(arguments, kLabel, 2, 3));
    const Value* envelope = argument(arguments, 0);
    if (!is_dict(envelope))
        return type_error(kLabel, "Dict envelope", envelope);
    const Value* version = entry(*envelope, "version");
    if (!version || !version->is_number() || version->as_number() != 1)
        return TevoCoreError::thrown(fmt::format("{} expects envelope.version 1", kLabel));
    const Algorithm& algorithm = *TRY(cipher_algorithm(entry(*envelope, "algorithm"), kLabel));
    std::string_view nonce =
        TRY(envelope_bytes(*envelope, "nonce", kLabel, true, algorithm.nonce_length));
    std::string_view ciphertext = TRY(envelope_bytes(*envelope, "ciphertext", kLabel, false, 0));
    std::string_view tag =
        TRY(envelope_bytes(*envelope, "tag", kLabel, true, algorithm.tag_length));
    CipherOptions options = TRY(cipher_options(argument(arguments, 2), kLabel));
    // Comparing addresses works because both pointers come from cipher_algorithm. A
    // ChaCha20-Poly1305 envelope with options that hold only aad passes, although
    // options.algorithm is then the AES default, because names_algorithm is false.
    if (options.names_algorithm && options.algorithm != &algorithm)
        return TevoCoreError::thrown(
            "Cipher.decrypt options.algorithm does not match envelope.algorithm");
    std::string_view key = TRY(cipher_key(argument(arguments, 1), kLabel, algorithm));

    CipherContext context(EVP_CIPHER_CTX_new());
    if (!context || !set_up(context.get(), algorithm, key, nonce, false))
        return TevoCoreError::thrown("Cipher.decrypt failed");
    std::string plaintext(ciphertext.size(), '\0');
    // EVP_CIPHER_CTX_ctrl takes a pointer to non-const data, so the tag is copied out of the view.
    std::string expected_tag(tag);
    unsigned char final_block[EVP_MAX_BLOCK_LENGTH];
    int final_length = 0;
    // The tag must be set before EVP_CipherFinal_ex, which compares it with the computed one. By
    // then plaintext already holds decrypted but unverified bytes, so nothing may use them unless
    // the whole chain succeeds.
    bool authentic =
        (options.aad.empty() || update_all(context.get(), nullptr, options.aad)) &&
        update_all(context.get(), reinterpret_cast<unsigned char*>(plaintext.data()), ciphertext) &&
        EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_AEAD_SET_TAG,
                            static_cast<int>(expected_tag.size()), expected_tag.data()) == 1 &&
        EVP_CipherFinal_ex(context.get(), final_block, &final_length) == 1;
    // A wrong key, other additional data and a changed ciphertext or tag all end here with the
    // same error. The unverified plaintext goes into a SecretBuffer instead of back to the caller.
    if (!authentic) {
        SecretBuffer discarded(std::move(plaintext));
        return TevoCoreError::thrown("Cipher.decrypt authentication failed");
    }
    return Value::binary(std::move(plaintext));
}

// Without an argument the key is for AES-256-GCM. Both algorithms take 32 bytes, but the length
// still comes from the constant, so a further algorithm would need no change here.
Result<Value> cipher_generate_key(NativeCall& call) {
    const Positional& arguments = call.positional();
    TRY(argument_count(arguments, "Cipher.generate_key", 0, 1));
    const Algorithm& algorithm =
        *TRY(cipher_algorithm(argument(arguments, 0), "Cipher.generate_key"));
    SecretBuffer key(TRY(random_string(algorithm.key_length)));
    return secret_value(key.view());
}

} // namespace tevo::stdlib::secure
