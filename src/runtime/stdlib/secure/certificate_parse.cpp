// The certificate reader: the few TBSCertificate fields a Certificate
// object carries, read with the module's DER reader; and PEM blocks.

#include "common/utf8.h"
#include "runtime/stdlib/secure/arguments.h"
#include "runtime/stdlib/secure/der.h"
#include "runtime/stdlib/secure/key_encoding.h"
#include "runtime/stdlib/secure/pem.h"
#include "runtime/stdlib/secure/state_tables.h"

#include <fmt/format.h>

namespace tevo::stdlib::secure {

namespace {

// The context-specific, constructed tag [0] that wraps the version field of a certificate.
constexpr uint8_t kExplicitVersion = 0xA0;
constexpr uint8_t kUtcTime = 23;
constexpr uint8_t kGeneralizedTime = 24;

// Leading zero bytes go, but the last byte stays: 00 8F gives "8F" and a single 00 gives "00".
// Empty content also gives "00", so the text is never empty.
std::string serial_hex(std::string_view bytes) {
    while (bytes.size() > 1 && bytes[0] == '\0')
        bytes.remove_prefix(1);
    if (bytes.empty())
        return "00";
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string text;
    for (unsigned char byte : bytes) {
        text += kDigits[byte >> 4];
        text += kDigits[byte & 0xF];
    }
    return text;
}

// An OID without a short name comes back as the same view it was given, so the caller's string
// must outlive the result.
std::string_view short_name(std::string_view oid) {
    if (oid == "2.5.4.3")
        return "CN";
    if (oid == "2.5.4.6")
        return "C";
    if (oid == "2.5.4.7")
        return "L";
    if (oid == "2.5.4.8")
        return "ST";
    if (oid == "2.5.4.10")
        return "O";
    if (oid == "2.5.4.11")
        return "OU";
    return oid;
}

// Text of one name attribute, chosen by its ASN.1 tag. Tags that are not listed come out as
// hexadecimal digits, so an unusual type does not fail the whole certificate.
std::string attribute_text(const DerElement& value) {
    switch (value.tag) {
    case 12: // UTF8String
    case 19: // PrintableString
    case 20: // TeletexString
    case 22: // IA5String
        // Decoding lossily and encoding again makes the result valid UTF-8 even when the
        // certificate's bytes are not.
        return utf8::encode(utf8::decode_lossy(value.content));
    case 30: { // BMPString: UTF-16BE without surrogates
        std::string text;
        // Two bytes make one unit, high byte first: 00 41 is "A". The bound leaves out an odd last
        // byte and keeps the read of i + 1 inside the content.
        for (size_t i = 0; i + 1 < value.content.size(); i += 2) {
            char32_t unit = (static_cast<unsigned char>(value.content[i]) << 8) |
                            static_cast<unsigned char>(value.content[i + 1]);
            // Surrogate values are no characters of their own and are dropped.
            if (unit < 0xD800 || unit > 0xDFFF)
                utf8::append(text, unit);
        }
        return text;
    }
    default: return serial_hex(value.content);
    }
}

// Walks the three levels of a Name: SETs, the SEQUENCEs inside each, and in those an OID followed
// by its value. Parts keep their encoded order and are joined alike within and across SETs, as in
// "C=US, O=Example, CN=host". An empty Name gives empty text.
Result<std::string> x509_name_string(std::string_view content, std::string_view label) {
    DerReader names(content, label);
    std::string text;
    while (!names.at_end()) {
        DerReader relative(TRY(names.read_element(kDerSet)).content, label);
        while (!relative.at_end()) {
            DerReader attribute(TRY(relative.read_element(kDerSequence)).content, label);
            std::string oid = der_oid(TRY(attribute.read_element(kDerOid)).content);
            // Read without an expected tag, because attribute_text picks the decoding from
            // whichever tag is there.
            DerElement value = TRY(attribute.read_element());
            if (!text.empty())
                text += ", ";
            text += fmt::format("{}={}", short_name(oid), attribute_text(value));
        }
    }
    return text;
}

// C++ division truncates toward zero; this takes one off when there is a remainder and the signs
// differ, so -1 over 400 gives -1 and not 0. Years before 0 need that to land in the right era.
int64_t floor_divide(int64_t a, int64_t b) {
    return a / b - (a % b != 0 && (a < 0) != (b < 0));
}

// Days from 1970-01-01 to a proleptic Gregorian date, in 400-year eras.
int64_t days_from_civil_local(int64_t year, int64_t month, int64_t day) {
    // Years are counted from March, which puts a leap day at the very end; January and February
    // belong to the year before.
    int64_t y = month == 1 || month == 2 ? year - 1 : year;
    int64_t era = floor_divide(y, 400);
    int64_t yoe = y - 400 * era;
    // Day within the March-based year, from 0: 1 March gives 0, and 1 April gives (153 + 2) / 5 =
    // 31.
    int64_t doy = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
    int64_t doe = 365 * yoe + yoe / 4 - yoe / 100 + doy;
    // An era has 146097 days, and 719468 days lie between 0000-03-01 and 1970-01-01. For
    // 1970-01-01 itself y is 1969, era 4, yoe 369, doy 306 and doe 135080, so 584388 + 135080 -
    // 719468 = 0.
    return 146097 * era + doe - 719468;
}

// Accepts just the two full forms, YYMMDDHHMMSSZ and YYYYMMDDHHMMSSZ. Tag and length are tested
// together, so a time with an offset, with fractions or without seconds is a DER failure.
Result<int64_t> x509_time_epoch(const DerElement& time, std::string_view label) {
    std::string_view text = time.content;
    bool utc = time.tag == kUtcTime && text.size() == 13;
    bool generalized = time.tag == kGeneralizedTime && text.size() == 15;
    if (!utf8::is_valid(text) || text.empty() || text.back() != 'Z' || !(utc || generalized))
        return der_failure(label);
    size_t year_width = utc ? 2 : 4;
    int64_t year = TRY(parse_i64(text.substr(0, year_width), year_width, label));
    // Two-digit years pivot at 50: 49 is 2049 and 50 is 1950.
    if (utc)
        year += year > 49 ? 1900 : 2000;
    // Two-digit fields follow the year, so index 0 (the month) starts at offset 2 or 4, and index
    // 4 (the seconds) at offset 10 or 12.
    auto field = [&](size_t index) {
        return parse_i64(text.substr(year_width + 2 * index, 2), 2, label);
    };
    int64_t month = TRY(field(0));
    int64_t day = TRY(field(1));
    int64_t hour = TRY(field(2));
    int64_t minute = TRY(field(3));
    int64_t second = TRY(field(4));
    return days_from_civil_local(year, month, day) * 86400 + hour * 3600 + minute * 60 + second;
}

} // namespace

// The readers move forward through the TBSCertificate, so these reads must stay in encoded order:
// version, serial, signature algorithm, issuer, validity, subject, key. Nothing here checks a
// signature or compares the dates with the clock.
Result<CertificateState> parse_x509_der(std::string_view der, std::string_view label) {
    DerReader outer(der, label);
    DerElement certificate = TRY(outer.read_body());
    // Bytes after the certificate are refused, which also means that the stored der is exactly one
    // certificate.
    if (!outer.at_end())
        return der_failure(label);
    DerReader body(certificate.content, label);
    DerReader tbs(TRY(body.read_body()).content, label);
    // The version is optional and left out by version 1 certificates. If the first element is
    // something else it is the serial, and the reader goes back to read it again.
    if (!tbs.at_end() && TRY(tbs.read_element()).tag != kExplicitVersion)
        tbs.rewind();
    CertificateState state;
    state.serial = serial_hex(TRY(tbs.read_element(kDerInteger)).content);
    TRY(tbs.read_body()); // signature algorithm
    state.issuer = TRY(x509_name_string(TRY(tbs.read_body()).content, label));
    DerReader validity(TRY(tbs.read_body()).content, label);
    state.not_before = TRY(x509_time_epoch(TRY(validity.read_element()), label));
    state.not_after = TRY(x509_time_epoch(TRY(validity.read_element()), label));
    state.subject = TRY(x509_name_string(TRY(tbs.read_body()).content, label));
    SpkiKey key = TRY(x509_spki(TRY(tbs.read_body()).content, label));
    state.public_algorithm = std::move(key.algorithm);
    state.public_key = std::move(key.key);
    // The original bytes are kept, not an encoding rebuilt from the fields, so the fingerprint and
    // the PEM output match the input.
    state.der = std::string(der);
    return state;
}

Result<std::vector<std::string>> certificate_pem_blocks(std::string_view text,
                                                        std::string_view label) {
    std::optional<std::vector<std::string>> blocks = pem_blocks(text, "CERTIFICATE");
    // Text that cannot be read and text without blocks give the same error. Callers rely on a
    // successful result holding at least one block.
    if (!blocks || blocks->empty())
        return TevoCoreError::thrown(fmt::format("{} expects PEM certificate text", label));
    return std::move(*blocks);
}

std::string certificate_der_to_pem(std::string_view der) {
    return pem_encode("CERTIFICATE", der);
}

// Works on a raw state value and answers nullopt, not an error, when the table or its "der" bytes
// are missing or of the wrong kind.
std::optional<std::string> certificate_pem_of_state(const Value& state) {
    const Value& table = through_cells(state);
    if (!table.is(Kind::Dict))
        return std::nullopt;
    const auto& entries = dict_buffer(table).entries;
    auto der = entries.find("der");
    if (der == entries.end() || !der->second.is(Kind::BinaryString))
        return std::nullopt;
    return certificate_der_to_pem(der->second.text());
}

} // namespace tevo::stdlib::secure
