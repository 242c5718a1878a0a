// Certificate.parse and parse_chain, and the methods of Certificate
// objects. Every object method checks the whole state table first, even
// for a name it does not have.

#include "runtime/object/object.h"
#include "runtime/platform/hashes.h"
#include "runtime/stdlib/secure/arguments.h"
#include "runtime/stdlib/secure/methods.h"
#include "runtime/stdlib/secure/signing.h"
#include "runtime/stdlib/secure/state_tables.h"
#include "runtime/value/records.h"

#include <fmt/format.h>

namespace tevo::stdlib::secure {

namespace {

// The states a parse call makes: the first block of PEM text only, or
// every block; DER is one certificate.
Result<std::vector<CertificateState>> parsed_certificates(const Positional& arguments,
                                                          std::string_view name, bool every_block) {
    std::string label = fmt::format("Certificate.{}", name);
    // This check must come before the input is used: with exactly one argument, the pointer read
    // next cannot be null.
    TRY(expect_count(name, arguments.size(), 1));
    const Value* input = argument(arguments, 0);
    std::vector<CertificateState> states;
    if (input->is(Kind::BinaryString)) {
        // Binary input is a single certificate for parse_chain too, which then returns an Array of
        // one.
        states.push_back(TRY(parse_x509_der(input->text(), label)));
        return states;
    }
    if (!input->is_string())
        return TevoCoreError::thrown_exception(
            ExceptionClass::Type, fmt::format("{} expects String pem or BinaryString der, got {}",
                                              label, input->type_name()));
    std::vector<std::string> blocks = TRY(certificate_pem_blocks(input->text(), label));
    // Cutting the list before decoding means that a damaged second block does not make
    // Certificate.parse fail. There is always a first block, since certificate_pem_blocks refuses
    // an empty list.
    if (!every_block)
        blocks.resize(1);
    for (const std::string& der : blocks)
        states.push_back(TRY(parse_x509_der(der, label)));
    return states;
}

// The algorithm is checked here and not in parse_x509_der, so a certificate whose state names
// another algorithm can still show its subject, dates and DER. Only asking for the key object
// fails.
Result<Value> certificate_public_key(const CertificateState& state) {
    if (state.public_algorithm != kEd25519 && state.public_algorithm != "ecdsa-p256-sha256" &&
        state.public_algorithm != "ecdsa-p384-sha384")
        return TevoCoreError::thrown(
            "Certificate.public_key certificate public-key algorithm is unsupported");
    return public_key_object(state.public_algorithm, state.public_key);
}

using CertificateMethod = Result<Value> (*)(NativeCall& call, const CertificateState& state);

// Adapts a method that wants a decoded state to the plain signature of the method table. The state
// is rebuilt from the object's table on each call, and a bad entry is reported under the called
// method's name, such as "Certificate.subject", before the method counts its own arguments.
template <CertificateMethod Method>
Result<Value> checked_method(NativeCall& call) {
    CertificateState state =
        TRY(certificate_state(*call.state, fmt::format("Certificate.{}", call.name)));
    return Method(call, state);
}

// A method without arguments that gives one view of the state.
template <Value (*View)(const CertificateState& state)>
Result<Value> state_view(NativeCall& call, const CertificateState& state) {
    TRY(expect_count(call, 0));
    return View(state);
}

// A validity date as a UTC Time, which std/time makes.
template <int64_t CertificateState::*Date>
Result<Value> date_view(NativeCall& call, const CertificateState& state) {
    TRY(expect_count(call, 0));
    // The stored date is in seconds since 1970 and is handed on as a double. The time service is
    // looked up first, and its absence ends the call with an error.
    return TRY(require_service(services().time))->utc_time(static_cast<double>(state.*Date));
}

Value subject_of(const CertificateState& state) {
    return Value::string(state.subject);
}
Value issuer_of(const CertificateState& state) {
    return Value::string(state.issuer);
}
Value serial_of(const CertificateState& state) {
    return Value::string(state.serial);
}
Value der_of(const CertificateState& state) {
    return Value::binary(state.der);
}
// Encoded afresh from the DER bytes; the PEM text a certificate was parsed from is not kept, so
// its line breaks or surrounding text do not come back.
Value pem_of(const CertificateState& state) {
    return Value::string(certificate_der_to_pem(state.der));
}

Result<Value> public_key_method(NativeCall& call, const CertificateState& state) {
    TRY(expect_count(call, 0));
    return certificate_public_key(state);
}

// Hashes the whole DER encoding and returns the raw 32 bytes, not hexadecimal text. An absent or
// Null algorithm means sha256.
Result<Value> fingerprint_method(NativeCall& call, const CertificateState& state) {
    const Positional& arguments = call.positional();
    TRY(argument_count(arguments, "Certificate.fingerprint", 0, 1));
    const Value* algorithm = argument(arguments, 0);
    if (given(algorithm)) {
        // A value that is no String is treated as an empty name, so it gets the "only supports
        // sha256" error and not a type error.
        std::string_view name = algorithm->is_string() ? algorithm->text() : std::string_view();
        bool sha256 = name.size() == 6;
        // Setting bit 0x20 turns "S" (0x53) into "s" (0x73) and leaves digits as they are, because
        // "2" (0x32) already has it; "SHA256" passes. The length test before the loop keeps the
        // index within both texts and refuses "sha-256".
        for (size_t i = 0; sha256 && i < name.size(); ++i)
            sha256 = (name[i] | 0x20) == "sha256"[i];
        if (!sha256)
            return TevoCoreError::thrown("Certificate.fingerprint only supports sha256");
    }
    return Value::binary(platform::hash_bytes(platform::HashId::sha256, state.der));
}

// Takes the state only to fit checked_method, which has already validated it.
Result<Value> unsupported(NativeCall& call, const CertificateState&) {
    return unsupported_method(Unlisted::RuntimeError, call.name, "Certificate");
}

// Each entry goes through checked_method; a new method added without it would not have the state
// table checked.
constexpr MethodRow kMethods[] = {
    {"subject", checked_method<state_view<subject_of>>, kPassed},
    {"issuer", checked_method<state_view<issuer_of>>, kPassed},
    {"serial_number", checked_method<state_view<serial_of>>, kPassed},
    {"not_before", checked_method<date_view<&CertificateState::not_before>>, kPassed},
    {"not_after", checked_method<date_view<&CertificateState::not_after>>, kPassed},
    {"public_key", checked_method<public_key_method>, kPassed},
    {"fingerprint", checked_method<fingerprint_method>, kPassed},
    {"to_der", checked_method<state_view<der_of>>, kPassed},
    {"to_pem", checked_method<state_view<pem_of>>, kPassed},
};

} // namespace

// The keys written here are the ones certificate_state reads back, so the two must change
// together. Note that the key is "serial" while the method is called serial_number. Dates are
// stored as Numbers, since the table holds script values.
Value certificate_object(const CertificateState& state) {
    return native_object("Certificate",
                         {{"der", Value::binary(state.der)},
                          {"subject", Value::string(state.subject)},
                          {"issuer", Value::string(state.issuer)},
                          {"serial", Value::string(state.serial)},
                          {"not_before", Value::number(static_cast<double>(state.not_before))},
                          {"not_after", Value::number(static_cast<double>(state.not_after))},
                          {"public_algorithm", Value::string(state.public_algorithm)},
                          {"public_key", Value::binary(state.public_key)}});
}

// The reverse of certificate_object: all eight entries must be present with the right kind, and
// the first bad one ends the call. A state that is no plain Dict is a Runtime error, as no
// argument of the caller caused it.
Result<CertificateState> certificate_state(const Value& state, std::string_view label) {
    const Value& table = through_cells(state);
    if (!table.is(Kind::Dict))
        return TevoCoreError::runtime("Certificate internal state missing");
    CertificateState result;
    // The readers return views into the table; assigning them to string members copies the bytes,
    // so the result does not depend on the table afterwards.
    result.der = TRY(binary_arg(entry(table, "der"), label, "BinaryString der"));
    result.subject = TRY(string_arg(entry(table, "subject"), label, "String subject"));
    result.issuer = TRY(string_arg(entry(table, "issuer"), label, "String issuer"));
    result.serial = TRY(string_arg(entry(table, "serial"), label, "String serial"));
    result.not_before = TRY(number_i64(entry(table, "not_before"), label));
    result.not_after = TRY(number_i64(entry(table, "not_after"), label));
    result.public_algorithm =
        TRY(string_arg(entry(table, "public_algorithm"), label, "String public_algorithm"));
    result.public_key =
        TRY(binary_arg(entry(table, "public_key"), label, "BinaryString public_key"));
    return result;
}

// Takes the DER out of a Certificate passed as an argument. Only the "der" entry is checked, not
// the whole table as certificate_state does, because the callers decode the certificate again from
// those bytes.
Result<std::string> certificate_der_arg(const Value& value, std::string_view label) {
    const Value& object = through_cells(value);
    // The kind is tested first, since the class name can be read only from an object. Another kind
    // or class is a Type error, while a Certificate without its table is a Runtime error.
    if (!object.is(Kind::Object) || object.as<ObjectValue>()->klass->name.view() != "Certificate")
        return TevoCoreError::thrown_exception(ExceptionClass::Type,
                                               fmt::format("{} expects Certificate", label));
    const Value& table = through_cells(object.as<ObjectValue>()->base);
    if (!table.is(Kind::Dict))
        return TevoCoreError::runtime("Certificate internal state missing");
    return std::string(TRY(binary_arg(entry(table, "der"), label, "BinaryString der")));
}

Result<Value> certificate_parse(NativeCall& call) {
    std::vector<CertificateState> states =
        TRY(parsed_certificates(call.positional(), "parse", false));
    // There is always a first state: the DER path adds one, and the PEM path starts from at least
    // one block.
    return certificate_object(states.front());
}

// Objects keep the order of the blocks in the text; nothing sorts them. verify_chain takes its
// first element as the leaf, so the text has to begin with that certificate. One bad block fails
// the whole call.
Result<Value> certificate_parse_chain(NativeCall& call) {
    std::vector<CertificateState> states =
        TRY(parsed_certificates(call.positional(), "parse_chain", true));
    std::vector<Value> objects;
    objects.reserve(states.size());
    for (const CertificateState& state : states)
        objects.push_back(certificate_object(state));
    return make_array(Kind::Array, std::move(objects));
}

// constinit demands initialization at compile time, so code that runs during static initialization
// can already read the table.
constinit const std::span<const MethodRow> kCertificateMethods = kMethods;

Result<Value> certificate_unsupported_method(NativeCall& call) {
    return checked_method<unsupported>(call);
}

} // namespace tevo::stdlib::secure
