// SigningKey's static methods (generate, import_public, import_private),
// and the key forms and state tables they share with the object methods.

#include "runtime/stdlib/secure/arguments.h"
#include "runtime/stdlib/secure/curve25519.h"
#include "runtime/stdlib/secure/ecdsa.h"
#include "runtime/stdlib/secure/key_encoding.h"
#include "runtime/stdlib/secure/methods.h"
#include "runtime/stdlib/secure/objects.h"
#include "runtime/stdlib/secure/pem.h"
#include "runtime/stdlib/secure/random.h"
#include "runtime/stdlib/secure/signing.h"

#include <fmt/format.h>

namespace tevo::stdlib::secure {

namespace {

// The order matters: when no algorithm is requested, PEM keys are tried against these names from
// first to last.
constexpr std::string_view kSigningAlgorithms[] = {kEd25519, "ecdsa-p256-sha256",
                                                   "ecdsa-p384-sha384"};
// The fewest bytes accepted for a raw EC private key on import, whichever the curve.
constexpr size_t kShortestEcScalar = 24;

TevoCoreError thrown(std::string text) {
    return TevoCoreError::thrown(std::move(text));
}

// A value that was not given means Ed25519; one that is not a String, or names something else, is
// an error. The returned view points to a constant and not into the argument, so it stays valid
// after the argument is gone.
Result<std::string_view> signing_algorithm(const Value* value, std::string_view label) {
    if (!given(value))
        return kEd25519;
    if (value->is_string())
        for (std::string_view name : kSigningAlgorithms)
            if (name == value->text())
                return name;
    return thrown(
        fmt::format("{} only supports ed25519, ecdsa-p256-sha256, and ecdsa-p384-sha384", label));
}

// The `algorithm` option, when the options have one.
Result<std::optional<std::string_view>> signing_algorithm_option(const Value* options,
                                                                 std::string_view label) {
    // Only a missing entry leaves the algorithm open for the importers to work out. An entry that
    // is present but counts as not given goes through signing_algorithm and becomes a request for
    // Ed25519.
    const Value* value = options ? entry(*options, "algorithm") : nullptr;
    if (!value)
        return std::optional<std::string_view>();
    return std::optional<std::string_view>(TRY(signing_algorithm(value, label)));
}

// Gives nothing both when there is no readable block and when the block does not decode for this
// algorithm. The import relies on that to try one algorithm after another on the same text.
std::optional<std::string> public_key_from_pem(std::string_view algorithm, std::string_view text) {
    std::optional<std::string> der = first_pem_block(text, "PUBLIC KEY");
    return der ? public_key_from_spki(algorithm, *der) : std::nullopt;
}

// Whatever ec_curve does not know is treated as an Ed25519 seed, so callers must pass one of the
// signing algorithms. Nothing is returned when the private key yields no public key.
std::optional<std::string> public_of_private(std::string_view algorithm,
                                             std::string_view private_key) {
    if (const EcCurve* curve = ec_curve(algorithm))
        return ec_public_from_scalar(*curve, private_key);
    return ed25519_public_from_seed(private_key);
}

// Like public_key_from_pem, this gives nothing on any mismatch so that it can be used as a trial.
// A key is accepted only if its public key can be derived too, so the returned material is
// complete.
std::optional<PrivateKeyMaterial> private_key_from_pem(std::string_view algorithm,
                                                       std::string_view text) {
    std::optional<std::string> block = first_pem_block(text, "PRIVATE KEY");
    if (!block)
        return std::nullopt;
    // This constructor copies the DER and wipes the block it came from, so the decoded private key
    // does not stay behind in an ordinary string.
    SecretBuffer der(std::move(*block));
    std::optional<SecretBuffer> private_key = private_key_from_pkcs8(algorithm, der.view());
    if (!private_key)
        return std::nullopt;
    std::optional<std::string> public_key = public_of_private(algorithm, private_key->view());
    if (!public_key)
        return std::nullopt;
    return PrivateKeyMaterial{std::string(algorithm), std::move(*private_key),
                              std::move(*public_key)};
}

// Guesses from the shape alone: 32 bytes mean Ed25519, and an EC point is told by its length and
// the leading byte 04 of the uncompressed form. That byte and two coordinates make 1 + 32 + 32 =
// 65 bytes for P-256 and 1 + 48 + 48 = 97 for P-384. Whether the key is valid is left to
// validate_raw_public.
std::optional<std::string_view> algorithm_from_raw_public(std::string_view key) {
    if (key.size() == 32)
        return kEd25519;
    if (key.size() == kP256.point_length() && key[0] == '\x04')
        return kP256.algorithm;
    if (key.size() == kP384.point_length() && key[0] == '\x04')
        return kP384.algorithm;
    return std::nullopt;
}

// The checks run from cheap to costly, and their order gives each mistake its own message. The
// length test must come first because it also guarantees that key[0] exists. No curve means
// Ed25519.
Result<void> validate_raw_public(std::string_view key, std::string_view algorithm,
                                 std::string_view label) {
    const EcCurve* curve = ec_curve(algorithm);
    size_t length = curve ? curve->point_length() : kCurve25519KeyLength;
    if (key.size() != length)
        return thrown(fmt::format("{} expects a {}-byte raw public key", label, length));
    if (curve && key[0] != '\x04')
        return thrown(fmt::format("{} expects an uncompressed EC public key", label));
    // Length and first byte do not prove that the bytes are a point on the curve, so the key is
    // decoded here as the last test.
    bool decodes = curve ? ec_decode_point(*curve, key).has_value() : ed25519_point_valid(key);
    if (!decodes)
        return thrown(fmt::format("{} expects a valid {} public key", label,
                                  curve ? curve->display_name : "Ed25519"));
    return {};
}

// Any 32 random bytes will do as an Ed25519 seed. An EC scalar must lie in the range of its curve,
// so one that fails is replaced by a fresh draw; reducing it instead would make some keys more
// likely than others. The result is a plain string, which the caller must move into a SecretBuffer
// to have it wiped.
Result<std::string> generated_private_key(std::string_view algorithm) {
    const EcCurve* curve = ec_curve(algorithm);
    if (!curve)
        return random_string(kCurve25519KeyLength);
    for (;;) {
        std::string scalar = TRY(random_string(curve->scalar_length));
        if (ec_scalar_valid(*curve, scalar))
            return scalar;
        // Exists only for its side effects: the constructor wipes scalar, and the destructor wipes
        // the copy before the next draw.
        SecretBuffer rejected(std::move(scalar));
    }
}

// What both imports read first: the key, the options, the requested
// algorithm (if any) and the key's form, which must be raw or pem.
struct KeyImport {
    // Points at the call's own argument, so it is valid only while the call runs.
    const Value* key;
    std::optional<std::string_view> requested;
    KeyForm form;
};

// The argument count is checked first, which ensures that there is a key to look at. The form is
// decided without reading the key's contents, so the importers still have to check that its type
// fits the form.
Result<KeyImport> key_import(const Positional& arguments, std::string_view label) {
    TRY(argument_count(arguments, label, 1, 2));
    const Value* key = argument(arguments, 0);
    const Value* options = TRY(options_arg(argument(arguments, 1), label));
    std::optional<std::string_view> requested = TRY(signing_algorithm_option(options, label));
    KeyForm form = key_format(key, options);
    if (form == KeyForm::unsupported)
        return thrown(fmt::format("{} only supports raw and pem formats", label));
    return KeyImport{key, requested, form};
}

} // namespace

// The entry names written here are the ones public_key_state reads back, so the two must change
// together. The key is stored as given; checking it is up to the caller.
Value public_key_object(std::string_view algorithm, std::string_view public_key) {
    return native_object("PublicKey", {{"kind", Value::string("public")},
                                       {"algorithm", Value::string(algorithm)},
                                       {"public", Value::binary(public_key)}});
}

Value signing_key_object(std::string_view algorithm, std::string_view private_key,
                         std::string_view public_key) {
    // Only the private entry goes through secret_value, which has its bytes wiped when the last
    // value holding them is released. The entry names must match those in signing_key_state.
    return native_object("SigningKey", {{"kind", Value::string("private")},
                                        {"algorithm", Value::string(algorithm)},
                                        {"private", secret_value(private_key)},
                                        {"public", Value::binary(public_key)}});
}

// A missing table or an unknown algorithm is reported as a runtime error about internal state,
// while a bad public entry is reported under the caller's label. The returned views point into the
// state, so they must not outlive it.
Result<PublicKeyState> public_key_state(const Value& state, std::string_view label) {
    const Value& table = through_cells(state);
    const Value* algorithm = table.is(Kind::Dict) ? entry(table, "algorithm") : nullptr;
    if (!algorithm || !algorithm->is_string())
        return TevoCoreError::runtime("PublicKey internal state missing");
    std::string_view name = algorithm->text();
    if (name != kX25519 && name != kEd25519 && !ec_curve(name))
        return TevoCoreError::runtime("PublicKey internal algorithm invalid");
    return PublicKeyState{
        name, TRY(binary_arg(entry(table, "public"), label, "BinaryString public key"))};
}

// Copies nothing: the three views refer to the texts in the state table. Keep the state alive
// while they are used, above all because the private bytes are wiped on release.
Result<SigningKeyState> signing_key_state(const Value& state, std::string_view label) {
    const Value& table = through_cells(state);
    if (!table.is(Kind::Dict))
        return TevoCoreError::runtime("SigningKey internal state missing");
    SigningKeyState result;
    result.algorithm = TRY(string_arg(entry(table, "algorithm"), label, "String algorithm"));
    result.private_key =
        TRY(binary_arg(entry(table, "private"), label, "BinaryString private key"));
    result.public_key = TRY(binary_arg(entry(table, "public"), label, "BinaryString public key"));
    return result;
}

KeyForm key_format(const Value* key, const Value* options) {
    const Value* format = options ? entry(*options, "format") : nullptr;
    // A format that is not a String is passed over here, and the type of the key decides instead.
    // The names are compared exactly, so "PEM" is unsupported.
    if (format && format->is_string()) {
        if (format->text() == "raw")
            return KeyForm::raw;
        return format->text() == "pem" ? KeyForm::pem : KeyForm::unsupported;
    }
    return key && key->is(Kind::BinaryString) ? KeyForm::raw : KeyForm::pem;
}

// An unsupported form is returned as a success, not as an error, so the caller has to test for it
// and raise its own message.
Result<KeyForm> export_format(const Value* options, std::string_view label) {
    const Value* table = TRY(options_arg(options, label));
    const Value* format = table ? entry(*table, "format") : nullptr;
    if (!format)
        return KeyForm::raw;
    if (format->is_string() && format->text() == "raw")
        return KeyForm::raw;
    if (format->is_string() && format->text() == "pem")
        return KeyForm::pem;
    return KeyForm::unsupported;
}

// Each trial parses the text again from the start. Text without a usable block fails all three and
// ends in the same error as a key of another type.
Result<PrivateKeyMaterial> infer_private_key_from_pem(std::string_view text,
                                                      std::string_view label) {
    for (std::string_view algorithm : kSigningAlgorithms)
        if (std::optional<PrivateKeyMaterial> key = private_key_from_pem(algorithm, text))
            return std::move(*key);
    return thrown(fmt::format("{} expects an Ed25519, P-256, or P-384 PEM private key", label));
}

Result<Value> signing_key_generate(NativeCall& call) {
    const Positional& arguments = call.positional();
    TRY(argument_count(arguments, "SigningKey.generate", 0, 1));
    // The first argument is the algorithm itself, not a table of options as in the imports.
    std::string_view algorithm =
        TRY(signing_algorithm(argument(arguments, 0), "SigningKey.generate"));
    // Moving the generated string in wipes it, so from here on the working copy is cleared on
    // every way out, including the failure below.
    SecretBuffer private_key(TRY(generated_private_key(algorithm)));
    std::optional<std::string> public_key = public_of_private(algorithm, private_key.view());
    if (!public_key)
        return thrown("SigningKey.generate failed");
    return signing_key_object(algorithm, private_key.view(), *public_key);
}

// A PEM key is tied to an algorithm by decoding it, a raw key by its length and first byte. A
// requested algorithm turns off the guessing in both cases, so a key of another type is then an
// error.
Result<Value> signing_key_import_public(NativeCall& call) {
    constexpr std::string_view kLabel = "SigningKey.import_public";
    auto [key, requested, form] = TRY(key_import(call.positional(), kLabel));
    if (form == KeyForm::pem) {
        std::string_view text = TRY(string_arg(key, kLabel, "String key"));
        if (requested) {
            std::optional<std::string> public_key = public_key_from_pem(*requested, text);
            if (!public_key)
                return thrown(fmt::format("{} expects PEM public key", kLabel));
            return public_key_object(*requested, *public_key);
        }
        // With no algorithm requested, the first one that can decode the block wins, and its name
        // is stored in the object.
        for (std::string_view algorithm : kSigningAlgorithms)
            if (std::optional<std::string> public_key = public_key_from_pem(algorithm, text))
                return public_key_object(algorithm, *public_key);
        return thrown(fmt::format("{} expects an Ed25519, P-256, or P-384 PEM public key", kLabel));
    }

    std::string_view bytes = TRY(binary_arg(key, kLabel, "BinaryString key"));
    std::optional<std::string_view> algorithm =
        requested ? requested : algorithm_from_raw_public(bytes);
    if (!algorithm)
        return thrown(fmt::format("{} expects a 32-byte Ed25519 key, 65-byte P-256 public key, or "
                                  "97-byte P-384 public key",
                                  kLabel));
    // Needed after a guess as well, since algorithm_from_raw_public has looked only at the length
    // and the first byte.
    TRY(validate_raw_public(bytes, *algorithm, kLabel));
    return public_key_object(*algorithm, bytes);
}

// A raw private key is never guessed at: 32 bytes could be an Ed25519 seed or a P-256 scalar, so
// without an algorithm option it is read as Ed25519. PEM keys are tried against each algorithm
// instead. In every branch the public key is derived, not taken from the caller.
Result<Value> signing_key_import_private(NativeCall& call) {
    constexpr std::string_view kLabel = "SigningKey.import_private";
    auto [key, requested, form] = TRY(key_import(call.positional(), kLabel));
    if (form == KeyForm::pem) {
        std::string_view text = TRY(string_arg(key, kLabel, "String key"));
        if (!requested) {
            PrivateKeyMaterial material = TRY(infer_private_key_from_pem(text, kLabel));
            return signing_key_object(material.algorithm, material.private_key.view(),
                                      material.public_key);
        }
        std::optional<PrivateKeyMaterial> material = private_key_from_pem(*requested, text);
        if (!material)
            return thrown(fmt::format("{} expects PEM private key", kLabel));
        return signing_key_object(material->algorithm, material->private_key.view(),
                                  material->public_key);
    }

    std::string_view bytes = TRY(binary_arg(key, kLabel, "BinaryString key"));
    std::string_view algorithm = requested.value_or(kEd25519);
    if (const EcCurve* curve = ec_curve(algorithm)) {
        // The length is tested before the conversion is tried. Both conditionals pass a failure on
        // as an empty optional, so a short key, a bad scalar and a failed derivation all end in
        // the one error below.
        std::optional<SecretBuffer> scalar =
            bytes.size() >= kShortestEcScalar ? ec_full_scalar(*curve, bytes) : std::nullopt;
        std::optional<std::string> public_key =
            scalar ? ec_public_from_scalar(*curve, scalar->view()) : std::nullopt;
        if (!public_key)
            return thrown(
                fmt::format("{} expects a valid {} private key", kLabel, curve->display_name));
        // Stores the scalar returned by ec_full_scalar, not the bytes passed in, so the object
        // holds the same form from which the public key was derived.
        return signing_key_object(algorithm, scalar->view(), *public_key);
    }
    std::optional<std::string> public_key =
        bytes.size() == kCurve25519KeyLength ? ed25519_public_from_seed(bytes) : std::nullopt;
    if (!public_key)
        return thrown(fmt::format("{} expects a 32-byte raw private key", kLabel));
    return signing_key_object(algorithm, bytes, *public_key);
}

} // namespace tevo::stdlib::secure
