// The byte codecs of the text libraries as tables: the encodings of
// std/string/encode with their byte-order marks, and base64 in both
// alphabets with its padding rules.

#include "runtime/stdlib/base64/base64.h"
#include "runtime/stdlib/string_encode/codecs.h"

#include <gtest/gtest.h>

namespace tevo {
namespace {

using stdlib::base64::Alphabet;
using stdlib::string_encode::Codec;
using namespace std::literals;

// The bytes, or "!" and the error's display text.
std::string outcome(Result<std::string> result) {
    // One string for both outcomes lets a table hold them in one column. It stays unambiguous
    // because no expected text or byte sequence here starts with "!" itself.
    return result.is_error() ? "!" + result.error().display() : result.release_value();
}

TEST(TextEncodings, Names) {
    struct Case {
        std::string_view name;
        std::optional<Codec> codec;
    };
    // Case does not matter and the hyphen after UTF may be left out, but nothing is trimmed and an
    // underscore is no hyphen. Plain UTF-16 and UTF-32 mean the same codec as their BE names; the
    // LE names are refused. The last name starts with a dotless i, whose uppercase is the plain I,
    // so folding beyond ASCII could let it pass.
    for (const Case& c : {
             Case{"UTF-8", Codec::Utf8},
             Case{"utf8", Codec::Utf8},
             Case{"Utf-16", Codec::Utf16},
             Case{"UTF-16be", Codec::Utf16},
             Case{"utf32", Codec::Utf32},
             Case{"UTF-32BE", Codec::Utf32},
             Case{"latin", Codec::Latin1},
             Case{"Latin-1", Codec::Latin1},
             Case{"iso8859-1", Codec::Latin1},
             Case{"ISO-8859-1", Codec::Latin1},
             Case{"UTF-16LE", std::nullopt},
             Case{"UTF-32LE", std::nullopt},
             Case{" UTF-8", std::nullopt},
             Case{"UTF_8", std::nullopt},
             Case{"", std::nullopt},
             Case{"ıso-8859-1", std::nullopt},
         }) {
        Result<Codec> codec = stdlib::string_encode::codec_for(c.name);
        if (c.codec) {
            ASSERT_FALSE(codec.is_error()) << c.name;
            EXPECT_EQ(codec.value(), *c.codec) << c.name;
        } else {
            ASSERT_TRUE(codec.is_error()) << c.name;
            EXPECT_EQ(codec.error().display(),
                      "uncaught exception: Unsupported encoding: " + std::string(c.name));
        }
    }
}

// The sv suffix on the literals keeps their length: without it a view made from a char pointer
// ends at the first zero byte, and the expected UTF-16 bytes of "A€" would be empty.
struct CodecCase {
    Codec codec;
    std::string_view text;
    std::string_view bytes; // or "!" and the error
};

TEST(TextEncodings, Encoding) {
    // UTF-16 and UTF-32 come out big-endian with no mark in front. U+1F600 lies above U+FFFF:
    // minus 0x10000 it is 0xF600, whose upper ten bits 0x3D give D83D and lower ten bits 0x200
    // give DE00. Latin-1 ends at U+00FF, so U+0100 is the first character past it.
    for (const CodecCase& c : {
             CodecCase{Codec::Utf8, "é😀", "\xC3\xA9\xF0\x9F\x98\x80"sv},
             CodecCase{Codec::Utf16, "A€", "\x00\x41\x20\xAC"sv},
             CodecCase{Codec::Utf16, "😀", "\xD8\x3D\xDE\x00"sv},
             CodecCase{Codec::Utf16, "\U0010FFFF", "\xDB\xFF\xDF\xFF"sv},
             CodecCase{Codec::Utf16, "", ""sv},
             CodecCase{Codec::Utf32, "A😀", "\x00\x00\x00\x41\x00\x01\xF6\x00"sv},
             CodecCase{Codec::Latin1, "é\x00ÿ"sv, "\xE9\x00\xFF"sv},
             CodecCase{Codec::Latin1, "aĀ",
                       "!uncaught exception: Character U+0100 cannot be encoded as ISO-8859-1"},
             CodecCase{Codec::Latin1, "😀",
                       "!uncaught exception: Character U+1F600 cannot be encoded as ISO-8859-1"},
         })
        EXPECT_EQ(outcome(stdlib::string_encode::encode_text(c.text, c.codec)), c.bytes) << c.text;
}

TEST(TextEncodings, Decoding) {
    const std::string odd16 =
        "!uncaught exception: UTF-16 input length must be a multiple of 2 bytes";
    const std::string bad16 = "!uncaught exception: Invalid UTF-16 in BinaryString";
    const std::string odd32 =
        "!uncaught exception: UTF-32 input length must be a multiple of 4 bytes";
    const std::string bad32 = "!uncaught exception: Invalid UTF-32 in BinaryString";
    const std::string bad8 = "!uncaught exception: Invalid UTF-8 in BinaryString";
    struct Case {
        Codec codec;
        std::string_view bytes;
        std::string text;
    };
    // A leading mark picks the byte order and is dropped; without one the bytes are big-endian.
    // UTF-8 has no order to pick, and its mark stays as U+FEFF. The UTF-8 failures are an overlong
    // form, a surrogate, a value past U+10FFFF and a cut-off sequence; the bad16 ones are
    // surrogates without a partner or in the wrong order. The label prints the byte count, since
    // the bytes may not be printable.
    for (const Case& c : {
             Case{Codec::Utf8, "\xEF\xBB\xBF\x41"sv, "\uFEFFA"},
             Case{Codec::Utf8, "\xC0\x80"sv, bad8},
             Case{Codec::Utf8, "\xED\xA0\x80"sv, bad8},
             Case{Codec::Utf8, "\xF4\x90\x80\x80"sv, bad8},
             Case{Codec::Utf8, "\xE2\x82"sv, bad8},
             Case{Codec::Utf16, "\xFF\xFE\x41\x00"sv, "A"},
             Case{Codec::Utf16, "\xFE\xFF\x00\x41"sv, "A"},
             Case{Codec::Utf16, "\x00\x41"sv, "A"},
             Case{Codec::Utf16, "\xFF\xFE"sv, ""},
             Case{Codec::Utf16, ""sv, ""},
             Case{Codec::Utf16, "\x00\x41\xFE\xFF"sv, "A\uFEFF"}, // a mark further on is text
             Case{Codec::Utf16, "\x00"sv, odd16},
             Case{Codec::Utf16, "\xFF\xFE\x41"sv, odd16},
             Case{Codec::Utf16, "\xD8\x00"sv, bad16},
             Case{Codec::Utf16, "\xDC\x00\xD8\x00"sv, bad16},
             Case{Codec::Utf16, "\xD8\x3D\x00\x41"sv, bad16},
             Case{Codec::Utf16, "\xFF\xFE\x3D\xD8\x00\xDE"sv, "😀"},
             Case{Codec::Utf32, "\xFF\xFE\x00\x00\x41\x00\x00\x00"sv, "A"},
             Case{Codec::Utf32, "\x00\x00\xFE\xFF\x00\x00\x00\x41"sv, "A"},
             Case{Codec::Utf32, "\xFF\xFE\x00\x00"sv, ""},
             Case{Codec::Utf32, "\x00\x00\x41"sv, odd32},
             Case{Codec::Utf32, "\x00\x11\x00\x00"sv, bad32},
             Case{Codec::Utf32, "\x00\x00\xDF\xFF"sv, bad32},
             Case{Codec::Latin1, "\xE9\x00\x80"sv, "é\x00\u0080"s},
         })
        EXPECT_EQ(outcome(stdlib::string_encode::decode_bytes(c.bytes, c.codec)), c.text)
            << static_cast<int>(c.codec) << " " << c.bytes.size();
}

TEST(Base64, Encoding) {
    struct Case {
        std::string_view bytes;
        Alphabet alphabet;
        bool padding;
        std::string_view text;
    };
    // The bytes FB FF split into 111110, 111111 and 1111, the last filled with two zero bits:
    // values 62, 63 and 60. Only 62 and 63 differ between the alphabets, giving "+/8" and "-_8";
    // padding adds the "=" that fills the group of four.
    for (const Case& c : {
             Case{"Man", Alphabet::Standard, true, "TWFu"},
             Case{"Ma", Alphabet::Standard, true, "TWE="},
             Case{"M", Alphabet::Standard, true, "TQ=="},
             Case{"", Alphabet::Standard, true, ""},
             Case{"\xFB\xFF", Alphabet::Standard, true, "+/8="},
             Case{"\xFB\xFF", Alphabet::UrlSafe, false, "-_8"},
             Case{"M", Alphabet::UrlSafe, false, "TQ"},
             Case{"\x00\x00\x00"sv, Alphabet::Standard, true, "AAAA"},
         })
        EXPECT_EQ(stdlib::base64::encode_bytes(c.bytes, c.alphabet, c.padding), c.text) << c.text;
}

TEST(Base64, Decoding) {
    const std::string length = "!uncaught exception: invalid base64 length";
    const std::string character = "!uncaught exception: invalid base64 character";
    struct Case {
        std::string_view text;
        Alphabet alphabet;
        std::string bytes;
    };
    // Space, tab, CR, LF and form feed do not count towards the length; a vertical tab does, and
    // fails as a character. Length is judged first: "T!E" has three characters, so its "!" is not
    // reported. Each group of four ends on its own, so "QQ==QQ==" gives two bytes, but a group
    // needs two characters before its "=" and none after. UrlSafe takes both alphabets and may
    // omit padding, yet one leftover character, as in "TWFuT", holds only six bits and is refused.
    for (const Case& c : {
             Case{"TWE=", Alphabet::Standard, "Ma"},
             Case{"TW E=\n", Alphabet::Standard, "Ma"},
             Case{" \t\r\n\f", Alphabet::Standard, ""},
             Case{"TWE", Alphabet::Standard, length},
             Case{"TQ", Alphabet::Standard, length},
             Case{"T!E", Alphabet::Standard, length},
             Case{"-_8=", Alphabet::Standard, character},
             Case{"TQ=\v", Alphabet::Standard, character},
             Case{"QQ==QQ==", Alphabet::Standard, "AA"},
             Case{"====", Alphabet::Standard, character},
             Case{"Q===", Alphabet::Standard, character},
             Case{"QQ=A", Alphabet::Standard, character},
             Case{"=QQQ", Alphabet::Standard, character},
             Case{"TQ", Alphabet::UrlSafe, "M"},
             Case{"TQ\n", Alphabet::UrlSafe, "M"},
             Case{"-_8", Alphabet::UrlSafe, "\xFB\xFF"},
             Case{"+/8=", Alphabet::UrlSafe, "\xFB\xFF"},
             Case{"T", Alphabet::UrlSafe, length},
             Case{"TWFuT\n", Alphabet::UrlSafe, length},
             Case{"T=", Alphabet::UrlSafe, character},
             Case{"TQ=A", Alphabet::UrlSafe, character},
             Case{"\xC3\xA9QQ", Alphabet::Standard, character},
         })
        EXPECT_EQ(outcome(stdlib::base64::decode_text(c.text, c.alphabet)), c.bytes) << c.text;
}

TEST(Base64, EveryByteRoundTrips) {
    std::string bytes;
    // The counter is an int because an unsigned char would wrap after 255 and never reach 256.
    for (int b = 0; b < 256; ++b)
        bytes.push_back(static_cast<char>(b));
    // The pieces are 256, 255, 254 and 253 bytes long, leaving 1, 0, 2 and 1 bytes after the
    // groups of three, so all three endings are met.
    for (size_t cut = 0; cut < 4; ++cut) {
        std::string_view piece = std::string_view(bytes).substr(cut);
        for (Alphabet alphabet : {Alphabet::Standard, Alphabet::UrlSafe}) {
            // Padding goes with the standard alphabet because its decoder refuses an unpadded
            // text; the URL-safe one is tested without.
            std::string text =
                stdlib::base64::encode_bytes(piece, alphabet, alphabet == Alphabet::Standard);
            EXPECT_EQ(outcome(stdlib::base64::decode_text(text, alphabet)), piece);
        }
    }
}

} // namespace
} // namespace tevo
