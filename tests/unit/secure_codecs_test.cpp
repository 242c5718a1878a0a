// The readers of std/secure that scripts cannot reach with arbitrary bytes:
// the certificate reader on hand-made DER, PEM blocks, strict base64,
// hash strings, PKCS#8 keys, and the state tables of objects that a script
// can never damage.

#include "runtime/runtime.h"
#include "runtime/stdlib/registry/library.h"
#include "runtime/stdlib/secure/der.h"
#include "runtime/stdlib/secure/key_encoding.h"
#include "runtime/stdlib/secure/objects.h"
#include "runtime/stdlib/secure/password_hash.h"
#include "runtime/stdlib/secure/pem.h"
#include "runtime/stdlib/secure/state_tables.h"
#include "runtime/stdlib/secure/unpadded_base64.h"
#include "runtime/value/records.h"

#include <gtest/gtest.h>

namespace tevo::stdlib::secure {
namespace {

using std::string;

// The builders return complete elements, so their results can be joined with + and passed as the
// content of an enclosing element.
string seq(const string& content) {
    return der_element(kDerSequence, content);
}
string oid(std::string_view dotted) {
    return der_element(kDerOid, der_oid_content(dotted));
}
// One relative name, a SET, holding one attribute, a SEQUENCE of its identifier and its value. Tag
// 12 is UTF8String.
string utf8_name(std::string_view dotted, std::string_view value) {
    return der_element(kDerSet, seq(oid(dotted) + der_element(12, value)));
}
string utc(std::string_view text) {
    return der_element(23, text);
}
string generalized(std::string_view text) {
    return der_element(24, text);
}
// The first content byte of a BIT STRING counts the unused bits of its last byte: here 0, so the
// key is the 32 bytes after it.
string ed25519_spki() {
    return seq(seq(oid(kEd25519Oid)) +
               der_element(kDerBitString, string(1, '\0') + string(32, 'k')));
}

// Every field is a whole encoded element, not just its content, so a test can clear one or replace
// it by an element of another tag while the rest of the certificate stays well formed.
struct TbsParts {
    string version = der_element(0xA0, der_element(kDerInteger, "\x02"));
    string serial = der_element(kDerInteger, "\x10\x01");
    string issuer = seq(utf8_name("2.5.4.3", "issuer"));
    string not_before = utc("240601000000Z");
    string not_after = utc("340601000000Z");
    string subject = seq(utf8_name("2.5.4.3", "subject"));
    string spki = ed25519_spki();
};

// Joins the parts in the order X.509 prescribes. The signature is filler, one unused-bits byte and
// 64 zero bytes; that these certificates parse shows that parse_x509_der does not verify it.
string certificate(const TbsParts& p) {
    string tbs =
        seq(p.version + p.serial + seq(oid("1.3.101.112")) + p.issuer +
            seq(p.not_before + p.not_after) + p.subject + p.spki + der_element(0xA3, seq("")));
    return seq(tbs + seq(oid("1.3.101.112")) + der_element(kDerBitString, string(65, '\0')));
}

// The certificate these parts make, parsed.
Result<CertificateState> parsed(const TbsParts& parts) {
    // "T" is the caller's name, which the reader puts into its message, as in "T expects DER X.509
    // certificate data".
    return parse_x509_der(certificate(parts), "T");
}

TEST(SecureCertificates, ReadsTheFieldsOfATbsCertificate) {
    CertificateState state = parsed(TbsParts{}).release_value();
    EXPECT_EQ(state.subject, "CN=subject");
    EXPECT_EQ(state.issuer, "CN=issuer");
    EXPECT_EQ(state.serial, "1001");
    EXPECT_EQ(state.not_before, 1717200000);
    EXPECT_EQ(state.not_after, 2032732800);
    EXPECT_EQ(state.public_algorithm, "ed25519");
    EXPECT_EQ(state.public_key, string(32, 'k'));
    EXPECT_EQ(state.der, certificate(TbsParts{}));

    TbsParts without_version;
    // The version is an optional element in X.509, so the reader must go straight on to the serial
    // when it is not there.
    without_version.version.clear();
    EXPECT_EQ(parsed(without_version).value().serial, "1001");
}

TEST(SecureCertificates, Times) {
    auto epoch = [](string not_before) {
        TbsParts parts;
        parts.not_before = std::move(not_before);
        Result<CertificateState> state = parsed(parts);
        return state.is_error() ? state.error().display()
                                : std::to_string(state.value().not_before);
    };
    // A two-digit year below 50 belongs to the 2000s, from 50 on to the 1900s. The last second of
    // 49 therefore comes one before the 2524608000 that the four-digit 2050 gives below.
    EXPECT_EQ(epoch(utc("491231235959Z")), "2524607999"); // 2049
    EXPECT_EQ(epoch(utc("500101000000Z")), "-631152000"); // 1950
    EXPECT_EQ(epoch(generalized("20500101000000Z")), "2524608000");
    EXPECT_EQ(epoch(generalized("19691231235959Z")), "-1");
    // Fields are not range-checked, and may carry a sign.
    EXPECT_EQ(epoch(utc("700101000061Z")), "61");
    // Read in pairs of characters, the hour is "-1" and the minutes and seconds are 00, hence
    // minus 3600 seconds.
    EXPECT_EQ(epoch(utc("700101-10000Z")), "-3600");
    // Refused are an offset in place of Z, missing seconds, a two-digit year under the
    // GeneralizedTime tag, a tag that is no time, and characters that are no digits.
    for (string bad :
         {utc("500101000000+0000"), generalized("20500101000000+0000"), utc("5001010000Z"),
          generalized("500101000000Z"), der_element(kDerInteger, "500101000000Z"),
          utc("50010100000aZ"), utc("5001010000\xff\xffZ")})
        EXPECT_EQ(epoch(bad), "uncaught exception: T expects DER X.509 certificate data") << bad;
}

TEST(SecureCertificates, SerialsAndNames) {
    auto serial = [](string bytes) {
        TbsParts parts;
        parts.serial = der_element(kDerInteger, bytes);
        return parsed(parts).value().serial;
    };
    // An INTEGER is signed, so 0x81 needs a zero byte in front to stay positive, and that byte is
    // left out of the text. A lone zero byte is kept, and empty content also shows as "00".
    EXPECT_EQ(serial(string("\x00\x81", 2)), "81");
    EXPECT_EQ(serial(string("\x00\x01\xA0", 3)), "01A0");
    EXPECT_EQ(serial(string(1, '\0')), "00");
    EXPECT_EQ(serial(""), "00");

    auto name = [](string content) {
        TbsParts parts;
        parts.subject = seq(content);
        Result<CertificateState> state = parsed(parts);
        return state.is_error() ? "!" + state.error().display() : state.value().subject;
    };
    EXPECT_EQ(name(""), "");
    EXPECT_EQ(name(utf8_name("2.5.4.3", "example") + utf8_name("2.5.4.10", "Org")),
              "CN=example, O=Org");
    EXPECT_EQ(name(utf8_name("2.5.4.5", "42") + utf8_name("2.5.4.6", "FR")), "2.5.4.5=42, C=FR");
    // Two attributes in one relative name; values are not escaped.
    EXPECT_EQ(name(der_element(kDerSet, seq(oid("2.5.4.7") + der_element(19, "A, B")) +
                                            seq(oid("2.5.4.8") + der_element(22, "=x")))),
              "L=A, B, ST==x");
    // BMPString: big-endian units, surrogates dropped, an odd byte ignored.
    EXPECT_EQ(name(der_element(
                  kDerSet, seq(oid("2.5.4.11") +
                               der_element(30, string("\x00h\xd8\x3d\xde\x00\x00\xe9\x01", 9))))),
              "OU=h\xc3\xa9");
    // Invalid UTF-8 becomes U+FFFD; other string types show as hexadecimal.
    EXPECT_EQ(name(der_element(kDerSet, seq(oid("2.5.4.3") + der_element(12, "a\xff")))),
              "CN=a\xef\xbf\xbd");
    EXPECT_EQ(name(der_element(kDerSet, seq(oid("2.5.4.3") + der_element(18, "12")))), "CN=3132");
    // A relative name must be a SET, and the attribute in the next case must begin with an
    // identifier; either breach fails the whole certificate.
    EXPECT_EQ(name(der_element(kDerSequence, "")),
              "!uncaught exception: T expects DER X.509 certificate data");
    EXPECT_EQ(name(der_element(kDerSet, seq(der_element(12, "no oid")))),
              "!uncaught exception: T expects DER X.509 certificate data");
}

TEST(SecureCertificates, PublicKeyAlgorithms) {
    auto algorithm = [](string spki) {
        TbsParts parts;
        parts.spki = std::move(spki);
        Result<CertificateState> state = parsed(parts);
        return state.is_error() ? "!" + state.error().display() : state.value().public_algorithm;
    };
    // The size of an uncompressed P-256 point: the marker 04 and two coordinates of 32 bytes. A
    // P-384 point would take 97 bytes, so the second case below shows that the algorithm follows
    // from the curve identifier, whatever the length of the key.
    string point(1 + 64, '\x04');
    auto ec = [&](std::string_view curve) {
        return seq(seq(oid("1.2.840.10045.2.1") + oid(curve)) +
                   der_element(kDerBitString, string(1, '\0') + point));
    };
    EXPECT_EQ(algorithm(ec("1.2.840.10045.3.1.7")), "ecdsa-p256-sha256");
    EXPECT_EQ(algorithm(ec("1.3.132.0.34")), "ecdsa-p384-sha384");
    // A curve without support is not an error: the certificate still parses, and the algorithm's
    // name says that the key cannot be used.
    EXPECT_EQ(algorithm(ec("1.3.132.0.10")), "unsupported");
    // RSA's NULL parameters, and explicit curve parameters, leave the key unsupported.
    EXPECT_EQ(algorithm(seq(seq(oid("1.2.840.113549.1.1.1") + der_element(kDerNull, "")) +
                            der_element(kDerBitString, string(1, '\0') + "key"))),
              "unsupported");
    EXPECT_EQ(algorithm(seq(seq(oid("1.2.840.10045.2.1") + seq("")) +
                            der_element(kDerBitString, string(1, '\0') + point))),
              "unsupported");
    // A BIT STRING with one unused bit, and below it one without even the count byte, are
    // malformed, so the certificate is refused instead of marked unsupported.
    EXPECT_EQ(
        algorithm(seq(seq(oid(kEd25519Oid)) + der_element(kDerBitString, string("\x01k", 2)))),
        "!uncaught exception: T expects DER X.509 certificate data");
    EXPECT_EQ(algorithm(seq(seq(oid(kEd25519Oid)) + der_element(kDerBitString, ""))),
              "!uncaught exception: T expects DER X.509 certificate data");
}

TEST(SecureCertificates, DamagedDer) {
    string whole = certificate(TbsParts{});
    auto fails = [](std::string_view der) { return parse_x509_der(der, "T").is_error(); };
    // Nothing may follow the outer element, and its length may not run past the input.
    EXPECT_TRUE(fails(whole + '\0'));
    EXPECT_TRUE(fails(whole.substr(0, whole.size() - 1)));
    EXPECT_TRUE(fails(""));
    // Length byte 80 is the indefinite form, which DER forbids.
    EXPECT_TRUE(fails(string("\x30\x80", 2)));
    // 85 announces a length written in five bytes; here it comes to 1, but no content follows.
    EXPECT_TRUE(fails(string("\x30\x85\x00\x00\x00\x00\x01", 7)));
    // Every cut of the certificate fails cleanly.
    for (size_t length = 0; length < whole.size(); ++length)
        EXPECT_TRUE(fails(whole.substr(0, length))) << length;
    // Long-form lengths need not be minimal.
    string long_form("\x04\x82\x00\x01\x05", 5);
    // 82 means that two length bytes follow: 00 01 is 1, so the content is the single byte 05.
    DerReader reader(long_form, "T");
    EXPECT_EQ(reader.read_element(kDerOctetString).value().content, "\x05");
    EXPECT_TRUE(reader.at_end());
}

TEST(SecureCertificates, ObjectIdentifiers) {
    EXPECT_EQ(der_oid(""), "");
    EXPECT_EQ(der_oid(der_oid_content("1.2.840.10045.2.1")), "1.2.840.10045.2.1");
    // The first subidentifier joins two arcs, as 40 times the first plus the second: 27 in
    // hexadecimal is 39, giving 0.39, and 4f is 79, giving 1.39.
    EXPECT_EQ(der_oid(string("\x27", 1)), "0.39");
    EXPECT_EQ(der_oid(string("\x4f", 1)), "1.39");
    // Each byte carries seven bits, and a set high bit means that more follow: 88 37 is 8 times
    // 128 plus 55, or 1079. From 80 up the first arc is 2, and 1079 less 80 is 999.
    EXPECT_EQ(der_oid(string("\x88\x37", 2)), "2.999");
    // An unfinished last subidentifier is dropped.
    EXPECT_EQ(der_oid(string("\x2b\x06\x81", 3)), "1.3.6");
}

TEST(SecurePem, BlocksAndBase64) {
    EXPECT_EQ(certificate_der_to_pem(string(1, '\x01')),
              "-----BEGIN CERTIFICATE-----\nAQ==\n-----END CERTIFICATE-----\n");
    EXPECT_EQ(certificate_der_to_pem(""),
              "-----BEGIN CERTIFICATE-----\n-----END CERTIFICATE-----\n");
    // The BEGIN line with its line break takes 18 characters, and 48 bytes become 64 base64
    // characters, one full line. The next line break is therefore at 82.
    EXPECT_EQ(pem_encode("X", string(48, 'a')).find('\n', 18), 18u + 64u);

    // Keeps two results apart: "!" when pem_blocks refuses the text, and an empty string when it
    // finds no block.
    auto blocks = [](std::string_view text) {
        std::optional<std::vector<string>> found = pem_blocks(text, "CERTIFICATE");
        if (!found)
            return string("!");
        string joined;
        for (const string& block : *found)
            joined += "[" + block + "]";
        return joined;
    };
    EXPECT_EQ(blocks("a -----BEGIN CERTIFICATE-----\nQQ\n-----END CERTIFICATE----- b -----BEGIN "
                     "CERTIFICATE-----Qg==-----END CERTIFICATE-----"),
              "[A][B]");
    // The bytes e2 80 83 are U+2003, an em space: whitespace beyond ASCII is skipped too, and a
    // single = is accepted where full padding would be two.
    EXPECT_EQ(blocks("-----BEGIN CERTIFICATE-----\xe2\x80\x83Q Q\r\n=-----END CERTIFICATE-----"),
              "[A]");
    EXPECT_EQ(blocks("no blocks"), "");
    // One BEGIN without its END fails the whole call, not just that block.
    EXPECT_EQ(blocks("-----BEGIN CERTIFICATE-----QQ"), "!");
    // Q is 16 and R is 17, so "QR" leaves the spare bits 0001 after the first byte; strict
    // decoding wants them zero, as in "QQ".
    EXPECT_EQ(blocks("-----BEGIN CERTIFICATE-----QR-----END CERTIFICATE-----"), "!");
    EXPECT_EQ(blocks("-----BEGIN certificate-----QQ-----END certificate-----"), "");

    using base64::Alphabet;
    EXPECT_EQ(base64_decode("QQ", Alphabet::Standard), "A");
    EXPECT_EQ(base64_decode("", Alphabet::Standard), "");
    EXPECT_FALSE(base64_decode("QR", Alphabet::Standard));
    // The decoder itself takes no padding and no whitespace; the leniency seen above belongs to
    // pem_blocks.
    EXPECT_FALSE(base64_decode("QQ==", Alphabet::Standard));
    EXPECT_FALSE(base64_decode("Q Q", Alphabet::Standard));
    EXPECT_FALSE(base64_decode("-_", Alphabet::Standard));
    EXPECT_FALSE(base64_decode("+/", Alphabet::UrlSafe));
    // The characters stand for 62, 63 and 60, which are 18 bits: the bytes fb and ff, and two
    // spare bits that are zero.
    EXPECT_EQ(base64_decode("-_8", Alphabet::UrlSafe), "\xfb\xff");
    EXPECT_EQ(base64_encode("\xfb\xff", Alphabet::UrlSafe), "-_8");
}

TEST(SecurePasswordHash, ParameterLists) {
    auto list = [](std::string_view text) {
        auto params = parse_param_list(text);
        if (!params)
            return string("!");
        std::vector<string> pairs;
        for (const auto& [key, value] : *params)
            pairs.push_back(key + "=" + value);
        // Sorted, so that the expected text does not depend on the order in which the parsed pairs
        // come.
        std::sort(pairs.begin(), pairs.end());
        string joined;
        for (const string& pair : pairs)
            joined += pair + ";";
        return joined;
    };
    EXPECT_EQ(list("m=1,t=2"), "m=1;t=2;");
    // A repeated key keeps its last value, and in the next case the value begins after the first
    // equals sign and may hold more of them.
    EXPECT_EQ(list("m=1,m=3"), "m=3;");
    EXPECT_EQ(list("a=b=c"), "a=b=c;");
    // One empty item, missing equals sign, empty key or empty value refuses the whole list, as
    // does an empty text.
    for (std::string_view bad : {"", "m=1,", ",m=1", "m", "=1", "m="})
        EXPECT_EQ(list(bad), "!") << bad;

    auto number = [](std::string_view value) {
        absl::flat_hash_map<string, string> params{{"n", string(value)}};
        std::optional<uint64_t> parsed = parse_usize_param(params, "n");
        return parsed ? std::to_string(*parsed) : "!";
    };
    EXPECT_EQ(number("+5"), "5");
    EXPECT_EQ(number("007"), "7");
    // The largest 64-bit value; one more, the first case below, must give no value instead of
    // wrapping round to 0.
    EXPECT_EQ(number("18446744073709551615"), "18446744073709551615");
    for (std::string_view bad : {"18446744073709551616", "-1", "", "+", "1.0", " 1", "0x10"})
        EXPECT_EQ(number(bad), "!") << bad;
}

TEST(SecurePasswordHash, HashStrings) {
    auto algorithm = [](std::string_view text) {
        std::optional<ParsedPasswordHash> parsed = parse_password_hash(text);
        return parsed
                   ? string(algorithm_name(parsed->algorithm)) + " " + parsed->parameters.render()
                   : "!";
    };
    // The length comes from l=10, although the hash AAAA decodes to three bytes: parsing does not
    // compare the two.
    EXPECT_EQ(algorithm("$scrypt$ln=4,r=8,p=1,l=10$YWI$AAAA"),
              "scrypt {length: 10, log_n: 4, p: 1, r: 8}");
    // There is no length parameter here: 3 is the size of the decoded hash, four base64 characters
    // being three bytes.
    EXPECT_EQ(algorithm("$argon2id$v=19$m=8,t=1,p=1$YWI$AAAA"),
              "argon2id {iterations: 1, length: 3, memory: 8, parallelism: 1}");
    // The length may stand before the iterations, and the unknown x is ignored, not refused.
    EXPECT_EQ(algorithm("$tevo-pbkdf2-sha256$v=1$l=3,i=1,x=y$YWI$AAAA"),
              "pbkdf2-sha256 {iterations: 1, length: 3}");
    // Among the refused are a missing leading $, a version where scrypt has none, a missing
    // parameter, a $ too many, a padded salt, and another version or variant of a known algorithm.
    for (std::string_view bad :
         {"scrypt$ln=4,r=8,p=1,l=10$YWI$AAAA", "$scrypt$v=1$ln=4,r=8,p=1,l=10$YWI$AAAA",
          "$scrypt$ln=4,r=8,p=1$YWI$AAAA", "$argon2id$v=19$m=8,t=1$YWI$AAAA",
          "$argon2id$v=19$m=8,t=1,p=1$YWI$AAAA$", "$argon2i$v=19$m=8,t=1,p=1$YWI$AAAA",
          "$argon2id$v=19$m=8,t=1,p=1$YWI=$AAAA", "$tevo-pbkdf2-sha256$v=2$i=1,l=3$YWI$AAAA",
          "$tevo-pbkdf2-sha256$v=1$i=1,l=3$YW+$AAAA", "", "$"})
        EXPECT_EQ(algorithm(bad), "!") << bad;
}

TEST(SecureKeys, Pkcs8Forms) {
    string seed(32, 's');
    string public_key(32, 'p');
    SecretBuffer written = pkcs8_der("ed25519", seed, public_key);
    // What pkcs8_der writes must read back as the same seed, and asking for an algorithm other
    // than the one inside gives nothing.
    EXPECT_EQ(private_key_from_pkcs8("ed25519", written.view())->view(), seed);
    EXPECT_FALSE(private_key_from_pkcs8("ecdsa-p256-sha256", written.view()));

    string algorithm = seq(oid(kEd25519Oid));
    // An Ed25519 private key is wrapped twice: the outer OCTET STRING is the PKCS#8 field, and its
    // content is the encoding of the inner one.
    string inner = der_element(kDerOctetString, der_element(kDerOctetString, seed));
    string v1 = der_element(kDerInteger, string(1, '\0'));
    string v2 = der_element(kDerInteger, "\x01");
    string attributes = der_element(0xA0, "");
    string public_part = der_element(0x81, string(1, '\0') + public_key);
    auto reads = [&](const string& der) {
        return private_key_from_pkcs8("ed25519", der).has_value();
    };
    EXPECT_TRUE(reads(seq(v1 + algorithm + inner)));
    EXPECT_TRUE(reads(seq(v1 + algorithm + inner + attributes)));
    EXPECT_TRUE(reads(seq(v2 + algorithm + inner + attributes + public_part)));
    // A public key is accepted under version number 1 but not under 0, and it must come after the
    // attributes, not before them.
    EXPECT_FALSE(reads(seq(v1 + algorithm + inner + public_part)));
    EXPECT_FALSE(reads(seq(v2 + algorithm + inner + public_part + attributes)));
    // Also refused are version number 2, a byte after the outer element, NULL parameters beside
    // the Ed25519 identifier, and a seed of 31 bytes instead of 32.
    EXPECT_FALSE(reads(seq(der_element(kDerInteger, "\x02") + algorithm + inner)));
    EXPECT_FALSE(reads(seq(v1 + algorithm + inner) + "x"));
    EXPECT_FALSE(reads(seq(v1 + seq(oid(kEd25519Oid) + der_element(kDerNull, "")) + inner)));
    EXPECT_FALSE(
        reads(seq(v1 + algorithm +
                  der_element(kDerOctetString, der_element(kDerOctetString, string(31, 's'))))));
    EXPECT_FALSE(reads(""));
}

// Object methods given state tables that no script can make.
class SecureStates : public ::testing::Test {
protected:
    Runtime runtime = Runtime::with_policy({}, {});

    // The object is made without fields and the state goes in as a separate argument, so that a
    // method can be given a damaged one. The result comes back as text: errors begin with "!", and
    // "not mine" means that the library gave no answer at all.
    string call(std::string_view class_name, Value state, std::string_view method,
                Positional arguments = {}) {
        Value object = native_object(class_name, {});
        CallArguments call_arguments;
        call_arguments.positional = std::move(arguments);
        NativeAnswer answer =
            native_library().call_object_method(runtime, object, Symbol::intern(class_name), state,
                                                MethodName(Symbol::intern(method)), call_arguments);
        if (!answer)
            return "not mine";
        return answer->is_error() ? "!" + answer->error().display() : answer->value().render();
    }

    static Value table(std::initializer_list<std::pair<const char*, Value>> entries) {
        auto* dict = new DictBuffer();
        for (const auto& [key, value] : entries)
            dict->entries.insert_or_assign(key, value);
        return make_dict(Kind::Dict, dict);
    }
};

TEST_F(SecureStates, SigningAndPublicKeys) {
    Value good_public = Value::binary(string(32, '\0'));
    // A state that is not a dictionary is reported as missing; a single field of the wrong type,
    // or one that is absent and so reads as Null, is a TypeException, as the next cases show.
    EXPECT_EQ(call("SigningKey", Value::string("x"), "sign", {Value::binary("m")}),
              "!runtime error: SigningKey internal state missing");
    EXPECT_EQ(call("SigningKey", table({{"algorithm", Value::string("ed25519")}}), "sign",
                   {Value::binary("m")}),
              "!uncaught exception: TypeException: SigningKey.sign expects BinaryString private "
              "key, got Null");
    EXPECT_EQ(call("SigningKey", table({{"algorithm", Value::number(1)}}), "public_key"),
              "!uncaught exception: TypeException: SigningKey.public_key expects String algorithm, "
              "got Number");
    // The types are right but the length is not: five bytes where an Ed25519 seed has 32. Signing
    // and exporting must both notice it.
    Value short_seed = table({{"algorithm", Value::string("ed25519")},
                              {"private", Value::binary("short")},
                              {"public", good_public}});
    EXPECT_EQ(call("SigningKey", short_seed, "sign", {Value::binary("m")}),
              "!runtime error: SigningKey internal state invalid");
    EXPECT_EQ(call("SigningKey", short_seed, "export_private",
                   {table({{"format", Value::string("pem")}})}),
              "!runtime error: SigningKey internal state invalid");
    Value unknown = table({{"algorithm", Value::string("rsa")},
                           {"private", Value::binary("k")},
                           {"public", good_public}});
    EXPECT_EQ(call("SigningKey", unknown, "sign", {Value::binary("m")}),
              "!runtime error: SigningKey internal algorithm invalid");
    Value zero_scalar = table({{"algorithm", Value::string("ecdsa-p256-sha256")},
                               {"private", Value::binary(string(32, '\0'))},
                               {"public", good_public}});
    EXPECT_EQ(call("SigningKey", zero_scalar, "sign", {Value::binary("m")}),
              "!runtime error: SigningKey internal state invalid");

    EXPECT_EQ(call("PublicKey", table({}), "verify", {Value::binary("m"), Value::binary("s")}),
              "!runtime error: PublicKey internal state missing");
    EXPECT_EQ(call("PublicKey", table({{"algorithm", Value::string("dsa")}}), "export"),
              "!runtime error: PublicKey internal algorithm invalid");
    EXPECT_EQ(call("PublicKey", table({{"algorithm", Value::string("ed25519")}}), "export"),
              "!uncaught exception: TypeException: PublicKey.export expects BinaryString public "
              "key, got Null");
    // One byte short of an Ed25519 public key. The signature passed to verify has the right 64
    // bytes, so its length cannot be the cause of the error.
    Value bad_point = table(
        {{"algorithm", Value::string("ed25519")}, {"public", Value::binary(string(31, '\0'))}});
    EXPECT_EQ(call("PublicKey", bad_point, "verify",
                   {Value::binary("m"), Value::binary(string(64, '\0'))}),
              "!runtime error: PublicKey internal state invalid");
    EXPECT_EQ(call("PublicKey", bad_point, "export", {table({{"format", Value::string("pem")}})}),
              "!runtime error: PublicKey internal state invalid");
    // An ECDSA point that does not decode verifies nothing, without an error.
    Value bad_ec =
        table({{"algorithm", Value::string("ecdsa-p256-sha256")}, {"public", Value::binary("x")}});
    EXPECT_EQ(call("PublicKey", bad_ec, "verify", {Value::binary("m"), Value::binary("s")}),
              "false");
}

TEST_F(SecureStates, KeyAgreementCertificateAndIdentity) {
    EXPECT_EQ(call("KeyAgreement", Value(), "public_key"),
              "!runtime error: KeyAgreement internal state missing");
    EXPECT_EQ(call("KeyAgreement", table({{"algorithm", Value::string("x448")}}), "public_key"),
              "!runtime error: KeyAgreement internal algorithm invalid");
    Value short_private = table({{"algorithm", Value::string("x25519")},
                                 {"private", Value::binary("k")},
                                 {"public", Value::binary("p")}});
    // Exporting gives the stored byte as it is; the length of the key is checked in derive, below.
    EXPECT_EQ(call("KeyAgreement", short_private, "export_private"), "k");
    Value peer = native_object("PublicKey", {{"algorithm", Value::string("x25519")},
                                             {"public", Value::binary(string(32, '\x09'))}});
    EXPECT_EQ(call("KeyAgreement", short_private, "derive", {peer}),
              "!uncaught exception: KeyAgreement.derive expects a 32-byte raw private key");
    // The private key is as short as before, yet the error names PublicKey: the peer's state is
    // read before the key's length is checked.
    Value damaged_peer = native_object("PublicKey", {{"algorithm", Value::string("x25519")}});
    EXPECT_EQ(call("KeyAgreement", short_private, "derive", {damaged_peer}),
              "!runtime error: PublicKey internal state missing");

    // A Certificate's state is checked before its method name.
    EXPECT_EQ(call("Certificate", table({}), "no_such_method"),
              "!uncaught exception: TypeException: Certificate.no_such_method expects BinaryString "
              "der, got Null");
    EXPECT_EQ(call("Certificate", Value(), "subject"),
              "!runtime error: Certificate internal state missing");
    // The subject needs no times, but the whole state is read before the method runs, so the
    // missing times fail it too.
    Value no_times = table({{"der", Value::binary("d")},
                            {"subject", Value::string("s")},
                            {"issuer", Value::string("i")},
                            {"serial", Value::string("01")}});
    EXPECT_EQ(call("Certificate", no_times, "subject"),
              "!runtime error: Certificate.subject internal number missing");

    EXPECT_EQ(call("TlsIdentity", Value::number(1), "certificate"),
              "!runtime error: TlsIdentity internal state missing");
    EXPECT_EQ(call("TlsIdentity", table({{"cert_pem", Value::string("c")}}), "private_key"),
              "!uncaught exception: TypeException: TlsIdentity.private_key expects String key_pem, "
              "got Null");
    // The library has no object methods to offer for this name, so the answer is empty and not an
    // error.
    EXPECT_EQ(call("Secure", table({}), "has"), "not mine");
}

// The TLS clients read an identity's state through tls_identity_state.
TEST_F(SecureStates, IdentityStateForTlsClients) {
    Value full = table({{"cert_pem", Value::string("c")},
                        {"key_pem", Value::string("k")},
                        {"password", Value::string("")},
                        {"chain_pem", Value::string("c+i")}});
    TlsIdentityState state = tls_identity_state(full, "T").release_value();
    EXPECT_EQ(state.cert_pem, "c");
    EXPECT_EQ(state.key_pem.view(), "k");
    EXPECT_EQ(state.chain_pem, "c+i");
    // The chain is optional: a value of the wrong type is read as an empty chain, not refused, and
    // the other fields are still given.
    Value without_chain = table({{"cert_pem", Value::string("c")},
                                 {"key_pem", Value::string("k")},
                                 {"password", Value::string("p")},
                                 {"chain_pem", Value::number(1)}});
    EXPECT_EQ(tls_identity_state(without_chain, "T").value().chain_pem, "");
    EXPECT_EQ(tls_identity_state(without_chain, "T").value().password.view(), "p");
}

} // namespace
} // namespace tevo::stdlib::secure
