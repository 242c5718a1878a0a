// The methods of SigningKey objects (sign, public_key, export_private) and
// of PublicKey objects (verify, export).

#include "runtime/stdlib/secure/arguments.h"
#include "runtime/stdlib/secure/curve25519.h"
#include "runtime/stdlib/secure/ecdsa.h"
#include "runtime/stdlib/secure/key_encoding.h"
#include "runtime/stdlib/secure/methods.h"
#include "runtime/stdlib/secure/pem.h"
#include "runtime/stdlib/secure/signing.h"

#include <fmt/format.h>

namespace tevo::stdlib::secure {

namespace {

// Returned when the stored private key is unusable, such as an EC scalar that ec_full_scalar turns
// down or an Ed25519 seed of the wrong length.
TevoCoreError signing_key_invalid() {
    return TevoCoreError::runtime("SigningKey internal state invalid");
}
// Returned when the stored algorithm is neither a curve known to ec_curve nor Ed25519.
TevoCoreError signing_algorithm_invalid() {
    return TevoCoreError::runtime("SigningKey internal algorithm invalid");
}
TevoCoreError public_key_invalid() {
    return TevoCoreError::runtime("PublicKey internal state invalid");
}

TevoCoreError unsupported_form(std::string_view label) {
    return TevoCoreError::thrown(fmt::format("{} only supports raw and pem formats", label));
}

// The key pair behind a SigningKey's state, re-derived from its private
// part: the full-size EC scalar or the Ed25519 seed, and its public key.
struct KeyPair {
    SecretBuffer private_key;
    std::string public_key;
};

// The public key is computed from the private part and not read from the state, so the two halves
// written into a PKCS#8 export belong together.
Result<KeyPair> key_pair(const SigningKeyState& key) {
    if (const EcCurve* curve = ec_curve(key.algorithm)) {
        std::optional<SecretBuffer> scalar = ec_full_scalar(*curve, key.private_key);
        // A missing scalar skips the point calculation, so one test of the point covers the
        // failure of either step and both may be dereferenced after it.
        std::optional<std::string> point =
            scalar ? ec_public_from_scalar(*curve, scalar->view()) : std::nullopt;
        if (!point)
            return signing_key_invalid();
        return KeyPair{std::move(*scalar), std::move(*point)};
    }
    if (key.algorithm != kEd25519)
        return signing_algorithm_invalid();
    std::optional<std::string> public_key = ed25519_public_from_seed(key.private_key);
    if (!public_key)
        return signing_key_invalid();
    return KeyPair{SecretBuffer(key.private_key), std::move(*public_key)};
}

} // namespace

// Picks the signer by the stored algorithm: ECDSA for the EC curves, else Ed25519. The signature
// comes back as a BinaryString.
Result<Value> signing_key_sign(NativeCall& call) {
    constexpr std::string_view kLabel = "SigningKey.sign";
    const Positional& arguments = call.positional();
    TRY(expect_count("sign", arguments.size(), 1));
    SigningKeyState key = TRY(signing_key_state(*call.state, kLabel));
    std::string_view message =
        TRY(binary_arg(argument(arguments, 0), kLabel, "BinaryString message"));
    // Both signers report failure by leaving this empty, so a single check after the branches
    // serves them both.
    std::optional<std::string> signature;
    if (const EcCurve* curve = ec_curve(key.algorithm)) {
        std::optional<SecretBuffer> scalar = ec_full_scalar(*curve, key.private_key);
        if (!scalar)
            return signing_key_invalid();
        signature = ecdsa_sign(*curve, scalar->view(), message);
    } else if (key.algorithm == kEd25519) {
        // Checked before signing so that a seed of the wrong length is reported as invalid state
        // and not as a failed signature.
        if (key.private_key.size() != kCurve25519KeyLength)
            return signing_key_invalid();
        signature = ed25519_sign(key.private_key, message);
    } else {
        return signing_algorithm_invalid();
    }
    if (!signature)
        return TevoCoreError::thrown(fmt::format("{} failed", kLabel));
    return Value::binary(std::move(*signature));
}

// Hands out the stored public key as it is; only the PEM export derives it again.
Result<Value> signing_key_public_key(NativeCall& call) {
    TRY(expect_count(call, 0));
    SigningKeyState key = TRY(signing_key_state(*call.state, "SigningKey.public_key"));
    return public_key_object(key.algorithm, key.public_key);
}

// The raw form is the stored private key itself, while the PEM form wraps the re-derived pair in
// PKCS#8. The state is read before the format argument, so a damaged object is reported ahead of a
// bad format.
Result<Value> signing_key_export_private(NativeCall& call) {
    constexpr std::string_view kLabel = "SigningKey.export_private";
    const Positional& arguments = call.positional();
    TRY(argument_count(arguments, kLabel, 0, 1));
    SigningKeyState key = TRY(signing_key_state(*call.state, kLabel));
    KeyForm form = TRY(export_format(argument(arguments, 0), kLabel));
    if (form == KeyForm::unsupported)
        return unsupported_form(kLabel);
    if (form == KeyForm::raw)
        return secret_value(key.private_key);
    KeyPair pair = TRY(key_pair(key));
    // The DER and the PEM text both contain the private key, so each is held in a SecretBuffer.
    SecretBuffer der = pkcs8_der(key.algorithm, pair.private_key.view(), pair.public_key);
    SecretBuffer pem(pem_encode("PRIVATE KEY", der.view()));
    return secret_value(pem.view(), Kind::String);
}

// A signature that does not match is an ordinary false. Errors are kept for wrong arguments, a key
// that cannot verify and an invalid Ed25519 point.
Result<Value> public_key_verify(NativeCall& call) {
    constexpr std::string_view kLabel = "PublicKey.verify";
    const Positional& arguments = call.positional();
    TRY(expect_count("verify", arguments.size(), 2));
    PublicKeyState key = TRY(public_key_state(*call.state, kLabel));
    std::string_view message =
        TRY(binary_arg(argument(arguments, 0), kLabel, "BinaryString message"));
    std::string_view signature =
        TRY(binary_arg(argument(arguments, 1), kLabel, "BinaryString signature"));
    // X25519 keys serve key agreement, not signatures. They must be turned away here because the
    // code at the end treats whatever is not an EC curve as Ed25519.
    if (key.algorithm == kX25519)
        return TevoCoreError::thrown(fmt::format("{} expects a signing public key", kLabel));
    if (const EcCurve* curve = ec_curve(key.algorithm))
        return Value::boolean(ecdsa_verify(*curve, key.public_key, message, signature));
    // A signature of another length cannot match, so the answer is false before the key itself is
    // looked at.
    if (signature.size() != kEd25519SignatureLength)
        return Value::boolean(false);
    // Tested separately so that a bad stored key gives an error instead of looking like a
    // mismatch.
    if (!ed25519_point_valid(key.public_key))
        return public_key_invalid();
    return Value::boolean(ed25519_verify(key.public_key, message, signature));
}

Result<Value> public_key_export(NativeCall& call) {
    constexpr std::string_view kLabel = "PublicKey.export";
    const Positional& arguments = call.positional();
    TRY(argument_count(arguments, kLabel, 0, 1));
    PublicKeyState key = TRY(public_key_state(*call.state, kLabel));
    KeyForm form = TRY(export_format(argument(arguments, 0), kLabel));
    if (form == KeyForm::unsupported)
        return unsupported_form(kLabel);
    // Comes before the X25519 test because the raw form is open to X25519 keys too; only PEM is
    // refused for them.
    if (form == KeyForm::raw)
        return Value::binary(key.public_key);
    if (key.algorithm == kX25519)
        return TevoCoreError::thrown(
            fmt::format("{} only supports raw format for x25519 public keys", kLabel));
    // Stays empty when the stored key is not a valid point for its algorithm, so an SPKI document
    // is not built around it.
    std::optional<std::string> public_key;
    if (const EcCurve* curve = ec_curve(key.algorithm))
        public_key = ec_decode_point(*curve, key.public_key);
    else if (ed25519_point_valid(key.public_key))
        public_key = std::string(key.public_key);
    if (!public_key)
        return public_key_invalid();
    return Value::string(pem_encode("PUBLIC KEY", spki_der(key.algorithm, *public_key)));
}

} // namespace tevo::stdlib::secure
