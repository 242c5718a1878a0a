// KeyAgreement: X25519 key pairs and shared secrets (RFC 7748). State:
// kind "private", algorithm "x25519", private (32 bytes as given, not
// clamped), public (32 bytes).

#include "runtime/object/object.h"
#include "runtime/stdlib/secure/arguments.h"
#include "runtime/stdlib/secure/curve25519.h"
#include "runtime/stdlib/secure/methods.h"
#include "runtime/stdlib/secure/objects.h"
#include "runtime/stdlib/secure/random.h"
#include "runtime/stdlib/secure/signing.h"

#include <fmt/format.h>

namespace tevo::stdlib::secure {

namespace {

// The fields are views, so a state may be used only while the strings it was read from are alive.
// Filling it checks types and the algorithm name but not key lengths; key_agreement_derive tests
// those itself.
struct KeyAgreementState {
    std::string_view algorithm;
    std::string_view private_key;
    std::string_view public_key;
};

TevoCoreError thrown(std::string text) {
    return TevoCoreError::thrown(std::move(text));
}

// Shared by both imports. Leaving the algorithm out is accepted, since there is only one to
// choose; a value that is given must be the exact string, and one of another type fails with the
// same message as a wrong name.
Result<void> key_agreement_algorithm_option(const Value* options, std::string_view label) {
    // The null test comes first because entry takes the options by reference.
    const Value* algorithm = options ? entry(*options, "algorithm") : nullptr;
    if (given(algorithm) && !(algorithm->is_string() && algorithm->text() == kX25519))
        return thrown(fmt::format("{} only supports x25519", label));
    return {};
}

// Generation and private import both end here, so the public half is computed from the private
// bytes and no caller can supply a pair that does not match.
Result<Value> key_agreement_key_object_from_private(std::string_view private_key) {
    std::optional<std::string> public_key = x25519_public_from_private(private_key);
    if (!public_key)
        return thrown("KeyAgreement failed");
    return native_object("KeyAgreement", {{"kind", Value::string("private")},
                                          {"algorithm", Value::string(kX25519)},
                                          {"private", secret_value(private_key)},
                                          {"public", Value::binary(*public_key)}});
}

// Reads an object's table back into typed views. A table that is not a Dict or names another
// algorithm is a runtime error, unlike the thrown errors that answer bad arguments.
Result<KeyAgreementState> key_agreement_state(const Value& state, std::string_view label) {
    const Value& table = through_cells(state);
    if (!table.is(Kind::Dict))
        return TevoCoreError::runtime("KeyAgreement internal state missing");
    KeyAgreementState result;
    result.algorithm = TRY(string_arg(entry(table, "algorithm"), label, "String algorithm"));
    // Later code relies on this test: key_agreement_public_key passes the algorithm on without
    // looking at it again.
    if (result.algorithm != kX25519)
        return TevoCoreError::runtime("KeyAgreement internal algorithm invalid");
    result.private_key =
        TRY(binary_arg(entry(table, "private"), label, "BinaryString private key"));
    result.public_key = TRY(binary_arg(entry(table, "public"), label, "BinaryString public key"));
    return result;
}

// The raw 32-byte key of an import: the options, their algorithm and the
// key's form are checked in that order.
Result<std::string_view> imported_key(const Positional& arguments, std::string_view label,
                                      std::string_view length_error) {
    // The count goes first, so that argument 0 is known to exist when the key's form is examined
    // below.
    TRY(argument_count(arguments, label, 1, 2));
    const Value* key = argument(arguments, 0);
    const Value* options = TRY(options_arg(argument(arguments, 1), label));
    TRY(key_agreement_algorithm_option(options, label));
    if (key_format(key, options) != KeyForm::raw)
        return thrown(fmt::format("{} only supports raw format", label));
    std::string_view bytes = TRY(binary_arg(key, label, "BinaryString key"));
    // The last parameter is only the word for the message: with "public", a 31-byte key gives
    // "KeyAgreement.import_public expects a 32-byte raw public key".
    if (bytes.size() != kCurve25519KeyLength)
        return thrown(fmt::format("{} expects a 32-byte raw {} key", label, length_error));
    return bytes;
}

// The peer's raw X25519 key, from a PublicKey object's state.
Result<std::string_view> peer_public_key(const Value* peer, std::string_view label) {
    // A missing peer and a peer that is no object both become null here, so they get the same Type
    // error as an object of another class.
    const Value* object = peer && peer->is(Kind::Object) ? peer : nullptr;
    if (!object || object->as<ObjectValue>()->klass->name.view() != "PublicKey")
        return TevoCoreError::thrown_exception(ExceptionClass::Type,
                                               fmt::format("{} expects PublicKey", label));
    // The class name has been checked by now, so a table lacking either entry is a damaged
    // PublicKey and not a wrong argument.
    const Value& state = through_cells(object->as<ObjectValue>()->base);
    const Value* algorithm = state.is(Kind::Dict) ? entry(state, "algorithm") : nullptr;
    const Value* public_key = state.is(Kind::Dict) ? entry(state, "public") : nullptr;
    if (!algorithm || !algorithm->is_string() || !public_key || !public_key->is(Kind::BinaryString))
        return TevoCoreError::runtime("PublicKey internal state missing");
    std::string_view name = algorithm->text();
    // Two tests separate two cases. A name outside the four means broken state and is a runtime
    // error, while "ecdsa-p256-sha256" is a proper PublicKey that cannot be used for agreement, so
    // it passes here and is thrown below.
    if (name != kX25519 && name != kEd25519 && name != "ecdsa-p256-sha256" &&
        name != "ecdsa-p384-sha384")
        return TevoCoreError::runtime("PublicKey internal algorithm invalid");
    if (name != kX25519)
        return thrown(fmt::format("{} expects an x25519 public key", label));
    return public_key->text();
}

} // namespace

// The algorithm is a plain optional argument here, not an entry of an options table as in the
// imports, so the test is written out again.
Result<Value> key_agreement_generate(NativeCall& call) {
    const Positional& arguments = call.positional();
    TRY(argument_count(arguments, "KeyAgreement.generate", 0, 1));
    const Value* algorithm = argument(arguments, 0);
    if (given(algorithm) && !(algorithm->is_string() && algorithm->text() == kX25519))
        return thrown("KeyAgreement.generate only supports x25519");
    // The buffer is a named local because the call below receives only a view of it.
    SecretBuffer private_key(TRY(random_string(kCurve25519KeyLength)));
    return key_agreement_key_object_from_private(private_key.view());
}

// No key pair is made: the result is a PublicKey object, the kind that peer_public_key accepts in
// derive.
Result<Value> key_agreement_import_public(NativeCall& call) {
    std::string_view key =
        TRY(imported_key(call.positional(), "KeyAgreement.import_public", "public"));
    return public_key_object(kX25519, key);
}

// The public half is not asked for; it is recomputed from the 32 imported bytes.
Result<Value> key_agreement_import_private(NativeCall& call) {
    std::string_view key =
        TRY(imported_key(call.positional(), "KeyAgreement.import_private", "private"));
    return key_agreement_key_object_from_private(key);
}

// Combines this object's private key with the peer's public key. The object's own state is read
// before the peer is examined, so damaged state is reported ahead of a wrong argument.
Result<Value> key_agreement_derive(NativeCall& call) {
    constexpr std::string_view kLabel = "KeyAgreement.derive";
    const Positional& arguments = call.positional();
    TRY(expect_count("derive", arguments.size(), 1));
    KeyAgreementState own = TRY(key_agreement_state(*call.state, kLabel));
    std::string_view peer = TRY(peer_public_key(argument(arguments, 0), kLabel));
    // Both lengths are tested here because reading the two states established only that the keys
    // are binary strings.
    if (own.private_key.size() != kCurve25519KeyLength)
        return thrown(fmt::format("{} expects a 32-byte raw private key", kLabel));
    if (peer.size() != kCurve25519KeyLength)
        return thrown(fmt::format("{} expects a 32-byte raw public key", kLabel));
    // An empty result becomes a thrown error. Otherwise the secret is returned as it is, with no
    // key derivation applied in this method.
    std::optional<SecretBuffer> secret = x25519_shared_secret(own.private_key, peer);
    if (!secret)
        return thrown(fmt::format("{} failed", kLabel));
    return secret_value(secret->view());
}

// Returns the public key stored when the object was made; nothing is recomputed.
Result<Value> key_agreement_public_key(NativeCall& call) {
    TRY(expect_count(call, 0));
    KeyAgreementState own = TRY(key_agreement_state(*call.state, "KeyAgreement.public_key"));
    return public_key_object(own.algorithm, own.public_key);
}

// Gives back the stored bytes unchanged, so a raw key that was imported and then exported is the
// same 32 bytes.
Result<Value> key_agreement_export_private(NativeCall& call) {
    constexpr std::string_view kLabel = "KeyAgreement.export_private";
    const Positional& arguments = call.positional();
    TRY(argument_count(arguments, kLabel, 0, 1));
    KeyAgreementState own = TRY(key_agreement_state(*call.state, kLabel));
    if (TRY(export_format(argument(arguments, 0), kLabel)) != KeyForm::raw)
        return thrown(fmt::format("{} only supports raw format", kLabel));
    return secret_value(own.private_key);
}

} // namespace tevo::stdlib::secure
