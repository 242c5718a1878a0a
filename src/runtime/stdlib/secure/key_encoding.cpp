/*
 * Converts Ed25519 and ECDSA keys between raw bytes and their DER forms, SubjectPublicKeyInfo for
 * public keys and PKCS#8 for private ones. The caller names the algorithm when reading, and DER
 * that holds a key of another kind is refused. Parsing steps through nested DerReaders and leaves
 * at the first error; the two whole-key readers turn that error into an empty result, while
 * x509_spki reports it under its caller's label. Writing works from the inside out, because each
 * element's header needs the length of its content. No state is kept between calls.
 */
#include "runtime/stdlib/secure/key_encoding.h"

#include "runtime/stdlib/secure/curve25519.h"
#include "runtime/stdlib/secure/der.h"
#include "runtime/stdlib/secure/ecdsa.h"

namespace tevo::stdlib::secure {

namespace {

// Errors made with this label stay inside: public_key_from_spki and private_key_from_pkcs8 drop
// them and return nothing.
constexpr std::string_view kKeyLabel = "key";
// Context-specific tags: 0x80 marks the class, 0x20 a constructed element, and the low bits hold
// the number. So 0xA1 is a constructed [1] that wraps a whole element, and 0x81 a primitive [1]
// that replaces the element's own tag.
constexpr uint8_t kContext0 = 0xA0;
constexpr uint8_t kContext1 = 0xA1;
constexpr uint8_t kImplicit1 = 0x81;

std::string oid_element(std::string_view dotted) {
    return der_element(kDerOid, der_oid_content(dotted));
}

// An EC identifier holds two OIDs, the key type and the curve; the Ed25519 one has no parameters.
// A name that is no curve is written as Ed25519, so callers must pass a supported algorithm.
std::string algorithm_identifier(std::string_view algorithm) {
    if (const EcCurve* curve = ec_curve(algorithm))
        return der_element(kDerSequence,
                           oid_element(kEcPublicKeyOid) + oid_element(curve->curve_oid));
    return der_element(kDerSequence, oid_element(kEd25519Oid));
}

// The leading zero byte is the count of unused bits in the last byte, which is 0 for keys made of
// whole bytes.
std::string bit_string(std::string_view bits) {
    return der_element(kDerBitString, std::string(1, '\0') + std::string(bits));
}

// The content of the only element of `der`, a SEQUENCE.
std::optional<std::string_view> whole_sequence(std::string_view der) {
    DerReader reader(der, kKeyLabel);
    Result<DerElement> outer = reader.read_body();
    // Bytes after the SEQUENCE are refused. The view returned points into the caller's DER, not
    // into the local reader.
    if (outer.is_error() || !reader.at_end())
        return std::nullopt;
    return outer.value().content;
}

TevoCoreError malformed() {
    return der_failure(kKeyLabel);
}

// The scalar of a SEC1 ECPrivateKey at full field size.
Result<SecretBuffer> ec_scalar_from_sec1(const EcCurve& curve, std::string_view content) {
    DerReader reader(content, kKeyLabel);
    DerElement version = TRY(reader.read_element(kDerInteger));
    DerElement scalar = TRY(reader.read_element(kDerOctetString));
    if (version.content != std::string_view("\x01", 1))
        return malformed();
    // Named-curve parameters here, if present, must name the same curve.
    if (reader.peek_tag() == kContext0) {
        // Reaching this [0] is optional because the PKCS#8 identifier has already named the curve;
        // read_pkcs8 compares that one before calling here.
        DerReader parameters(TRY(reader.read_element(kContext0)).content, kKeyLabel);
        if (der_oid(TRY(parameters.read_element(kDerOid)).content) != curve.curve_oid)
            return malformed();
    }
    // Restores leading zeros that a writer may have dropped: a 31-byte P-256 scalar comes back as
    // 32 bytes. A scalar outside 1 .. n-1 gives nothing.
    std::optional<SecretBuffer> full = ec_full_scalar(curve, scalar.content);
    if (!full)
        return malformed();
    return std::move(*full);
}

// Checks the outer structure first and only then interprets the private key by algorithm, as its
// OCTET STRING holds a different structure for Ed25519 than for EC.
Result<SecretBuffer> read_pkcs8(std::string_view algorithm, std::string_view der) {
    DerReader outer(der, kKeyLabel);
    DerReader reader(TRY(outer.read_body()).content, kKeyLabel);
    std::string_view version = TRY(reader.read_element(kDerInteger)).content;
    DerReader identifier(TRY(reader.read_body()).content, kKeyLabel);
    std::string_view private_key = TRY(reader.read_element(kDerOctetString)).content;
    // Versions are stored one lower than their names: byte 0 is version 1 and byte 1 is version 2.
    bool version_2 = version == std::string_view("\x01", 1);
    if (!outer.at_end() || (!version_2 && version != std::string_view("\0", 1)))
        return malformed();
    // What may follow: [0] attributes, then (version 2 only) [1] the public key.
    if (reader.peek_tag() == kContext0)
        TRY(reader.read_element());
    // In a version 1 key a [1] element is not stepped over, so the end test below refuses it.
    if (version_2 && reader.peek_tag() == kImplicit1)
        TRY(reader.read_element());
    if (!reader.at_end())
        return malformed();

    std::string algorithm_oid = der_oid(TRY(identifier.read_element(kDerOid)).content);
    if (algorithm == "ed25519") {
        // The seed is an OCTET STRING inside the PKCS#8 OCTET STRING, so a second reader unwraps
        // it. The identifier must end after its OID: Ed25519 has no parameters, and even a NULL is
        // refused.
        DerReader seed_reader(private_key, kKeyLabel);
        std::string_view seed = TRY(seed_reader.read_element(kDerOctetString)).content;
        if (algorithm_oid != kEd25519Oid || !identifier.at_end() || !seed_reader.at_end() ||
            seed.size() != kCurve25519KeyLength)
            return malformed();
        return SecretBuffer(seed);
    }
    const EcCurve* curve = ec_curve(algorithm);
    if (!curve || algorithm_oid != kEcPublicKeyOid)
        return malformed();
    std::string curve_oid = der_oid(TRY(identifier.read_element(kDerOid)).content);
    DerReader sec1(private_key, kKeyLabel);
    std::string_view sec1_content = TRY(sec1.read_body()).content;
    // A P-384 key read as P-256 stops here, before its scalar is measured against the wrong curve.
    if (curve_oid != curve->curve_oid || !identifier.at_end() || !sec1.at_end())
        return malformed();
    return ec_scalar_from_sec1(*curve, sec1_content);
}

} // namespace

// Takes the content without its outer SEQUENCE header. A well-formed key of an unknown type is not
// an error; it comes back as "unsupported" with its bits.
Result<SpkiKey> x509_spki(std::string_view content, std::string_view label) {
    DerReader reader(content, label);
    DerElement identifier = TRY(reader.read_body());
    DerReader inner(identifier.content, label);
    std::string algorithm_oid = der_oid(TRY(inner.read_element(kDerOid)).content);
    // Parameters that are no OBJECT IDENTIFIER (RSA's NULL, explicit curve
    // parameters) leave the key unsupported.
    std::optional<std::string> parameters;
    if (!inner.at_end()) {
        // Clearing the OID makes each comparison below fail, which leaves the name at
        // "unsupported".
        DerElement element = TRY(inner.read_element());
        if (element.tag == kDerOid)
            parameters = der_oid(element.content);
        else
            algorithm_oid.clear();
    }
    DerElement bits = TRY(reader.read_element(kDerBitString));
    // The emptiness test must come first, since the next one reads byte 0. A nonzero count of
    // unused bits is refused because keys are whole bytes.
    if (bits.content.empty() || bits.content[0] != '\0')
        return der_failure(label);
    SpkiKey key{"unsupported", std::string(bits.content.substr(1))};
    if (algorithm_oid == kEd25519Oid && !parameters)
        key.algorithm = "ed25519";
    else if (algorithm_oid == kEcPublicKeyOid && parameters == kP256.curve_oid)
        key.algorithm = kP256.algorithm;
    else if (algorithm_oid == kEcPublicKeyOid && parameters == kP384.curve_oid)
        key.algorithm = kP384.algorithm;
    return key;
}

std::optional<std::string> public_key_from_spki(std::string_view algorithm, std::string_view der) {
    std::optional<std::string_view> content = whole_sequence(der);
    if (!content)
        return std::nullopt;
    Result<SpkiKey> key = x509_spki(*content, kKeyLabel);
    if (key.is_error() || key.value().algorithm != algorithm)
        return std::nullopt;
    // A compressed point is expanded here, so a 33-byte P-256 key is returned as 65 bytes.
    if (const EcCurve* curve = ec_curve(algorithm))
        return ec_decode_point(*curve, key.value().key);
    if (!ed25519_point_valid(key.value().key))
        return std::nullopt;
    return std::move(key.value().key);
}

std::string spki_der(std::string_view algorithm, std::string_view public_key) {
    return der_element(kDerSequence, algorithm_identifier(algorithm) + bit_string(public_key));
}

std::optional<SecretBuffer> private_key_from_pkcs8(std::string_view algorithm,
                                                   std::string_view der) {
    Result<SecretBuffer> key = read_pkcs8(algorithm, der);
    if (key.is_error())
        return std::nullopt;
    return std::move(key.value());
}

// The content of a secret element is built in one wiped buffer.
SecretBuffer pkcs8_der(std::string_view algorithm, std::string_view private_key,
                       std::string_view public_key) {
    SecretBuffer content;
    // The EC form is version 1 of PKCS#8, since the public key travels inside the SEC1 structure.
    // That structure omits the [0] curve, which the algorithm identifier already names.
    if (ec_curve(algorithm)) {
        SecretBuffer sec1;
        sec1.append(der_element(kDerInteger, "\x01"));
        sec1.append(secret_der_element(kDerOctetString, private_key).view());
        sec1.append(der_element(kContext1, bit_string(public_key)));
        // The string is built by count because the literal "\0" would convert to an empty string
        // and write an INTEGER without content.
        content.append(der_element(kDerInteger, std::string(1, '\0')));
        content.append(algorithm_identifier(algorithm));
        content.append(secret_der_element(kDerOctetString,
                                          secret_der_element(kDerSequence, sec1.view()).view())
                           .view());
    } else {
        // Byte 1 stands for version 2, which the [1] public key at the end requires; read_pkcs8
        // accepts that element in no other version.
        content.append(der_element(kDerInteger, "\x01"));
        content.append(algorithm_identifier(algorithm));
        content.append(secret_der_element(kDerOctetString,
                                          secret_der_element(kDerOctetString, private_key).view())
                           .view());
        // The implicit tag takes the place of the BIT STRING tag, so the unused-bits byte is added
        // by hand; bit_string would put a second header inside.
        content.append(der_element(kImplicit1, std::string(1, '\0') + std::string(public_key)));
    }
    return secret_der_element(kDerSequence, content.view());
}

} // namespace tevo::stdlib::secure
