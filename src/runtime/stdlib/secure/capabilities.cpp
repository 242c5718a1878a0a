// The Secure class: what this host offers, as (family, feature) pairs.

#include "common/number_text.h"
#include "runtime/stdlib/secure/arguments.h"
#include "runtime/stdlib/secure/methods.h"
#include "runtime/value/records.h"

#include <fmt/format.h>
#include <span>

namespace tevo::stdlib::secure {

namespace {

// The word naming this implementation of Tevo.
constexpr std::string_view kHostWord = "core";

// One row of the capability table. Both members are views and copy nothing, so they must point at
// storage that lasts for the whole program, as the constexpr arrays below do.
struct Family {
    std::string_view name;
    std::span<const std::string_view> features;
    // Decides only whether the family gets a key in the "async_required" table; the value stored
    // under that key is false either way.
    bool async_required_entry;
};

constexpr std::string_view kRandom[] = {"int", "bytes", "token"};
constexpr std::string_view kKdf[] = {"hkdf-sha256"};
constexpr std::string_view kPasswordHash[] = {"argon2id", "pbkdf2-sha256", "scrypt"};
constexpr std::string_view kCipher[] = {"aes-256-gcm", "chacha20-poly1305"};
constexpr std::string_view kKeyAgreement[] = {"x25519"};
constexpr std::string_view kSigning[] = {"ed25519", "ecdsa-p256-sha256", "ecdsa-p384-sha384"};
constexpr std::string_view kCertificate[] = {"parse-x509", "parse-x509-der", "fingerprint-sha256",
                                             "public-key", "verify-chain"};
constexpr std::string_view kTlsIdentity[] = {"pem", "pkcs12"};

// Lookup and listing both read this table, so one new row reaches Secure.has, Secure.require and
// the capabilities Dict together.
constexpr Family kFamilies[] = {
    {"random", kRandom, false},
    {"kdf", kKdf, true},
    {"password_hash", kPasswordHash, true},
    {"cipher", kCipher, true},
    {"key_agreement", kKeyAgreement, true},
    {"signing", kSigning, true},
    {"certificate", kCertificate, false},
    {"tls_identity", kTlsIdentity, false},
};

// Turns an argument into text to look up and never fails: absent and Null become empty text, a
// Boolean becomes "true" or "false", and a kind not listed gives its type name. Odd arguments
// therefore end as an unknown capability and not as a type error.
std::string capability_part(const Value* value) {
    if (!value || value->is_null())
        return {};
    switch (value->kind()) {
    case Kind::Boolean: return value->as_boolean() ? "true" : "false";
    case Kind::Number: return number_text(value->as_number());
    case Kind::String: return std::string(value->text());
    default: return std::string(value->type_name());
    }
}

// Both parts must match byte for byte, so ("cipher", "aes-256-gcm") is found and ("cipher",
// "AES-256-GCM") is not.
bool has_capability(std::string_view family, std::string_view feature) {
    for (const Family& entry : kFamilies) {
        if (entry.name != family)
            continue;
        for (std::string_view offered : entry.features)
            if (offered == feature)
                return true;
    }
    return false;
}

Value string_array(std::span<const std::string_view> texts) {
    std::vector<Value> items;
    for (std::string_view text : texts)
        items.push_back(Value::string(text));
    return make_array(Kind::Array, std::move(items));
}

} // namespace

// There is no count check: a missing argument is looked up as empty text, which no row carries,
// and a third argument is ignored.
Result<Value> secure_has(NativeCall& call) {
    const Positional& arguments = call.positional();
    return Value::boolean(has_capability(capability_part(argument(arguments, 0)),
                                         capability_part(argument(arguments, 1))));
}

// Gives true or an error, never false. The parts are kept as strings because the message quotes
// them in the form that was looked up.
Result<Value> secure_require(NativeCall& call) {
    const Positional& arguments = call.positional();
    std::string family = capability_part(argument(arguments, 0));
    std::string feature = capability_part(argument(arguments, 1));
    if (!has_capability(family, feature))
        return TevoCoreError::thrown(fmt::format(
            "Secure capability '{}/{}' is not available on host '{}'", family, feature, kHostWord));
    return Value::boolean(true);
}

Result<Value> secure_capabilities(NativeCall& call) {
    TRY(expect_count(call, 0));
    auto* table = new DictBuffer();
    auto* async_required = new DictBuffer();
    table->entries.insert_or_assign("host", Value::string(kHostWord));
    for (const Family& family : kFamilies) {
        std::string name(family.name);
        // With the rows above, "random", "certificate" and "tls_identity" get no key here, while
        // "kdf" and the four rows after it do.
        if (family.async_required_entry)
            async_required->entries.insert_or_assign(name, Value::boolean(false));
        // The "random" family is listed as plain true where the others list their features in an
        // Array; Secure.has("random", "int") still looks at the single feature.
        table->entries.insert_or_assign(
            name, name == "random"
                      ? Value::boolean(true)
                      : Value::into_shared_if_composite(string_array(family.features)));
    }
    table->entries.insert_or_assign(
        "async_required", Value::into_shared_if_composite(make_dict(Kind::Dict, async_required)));
    return make_dict(Kind::Dict, table);
}

} // namespace tevo::stdlib::secure
