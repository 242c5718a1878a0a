// The marshal CBOR codec: what the encoder writes, what the scanner admits
// and refuses (and why), the decoder's UTF-8 check and the equality of
// items.

#include "runtime/stdlib/marshal/cbor/cbor_codec.h"
#include "runtime/stdlib/marshal/cbor/cbor_view.h"

#include <cmath>
#include <fmt/format.h>
#include <gtest/gtest.h>
#include <limits>

namespace tevo::stdlib::marshal::cbor {
namespace {

// Takes ints because a value such as 0xd9 does not fit a signed char and would be refused as a
// narrowing conversion inside the braces.
std::string bytes(std::initializer_list<int> values) {
    std::string out;
    for (int value : values)
        out.push_back(static_cast<char>(value));
    return out;
}

// Reads through unsigned char so that a byte such as 0xff counts as 255 and gives "ff", whatever
// the sign of plain char on the platform.
std::string hex(std::string_view data) {
    std::string out;
    for (unsigned char c : data)
        out += fmt::format("{:02x}", c);
    return out;
}

// Gives the hex of the encoding, or "!" and the message when the encoder refuses. No hex digit is
// "!", so one column of strings can hold both outcomes without mixing them up.
std::string encoded(const CborValue& item) {
    std::string out;
    Result<void> written = encode_item(item, out);
    return written.is_error() ? "!" + written.error().message() : hex(out);
}

// The whole-item check: "ok", or the reason after the common prefix.
std::string checked(std::string_view data) {
    Result<void> checked = check_whole_item(data);
    if (!checked.is_error())
        return "ok";
    const std::string& text = checked.error().message();
    // A message that lacks this prefix comes back marked "unprefixed: ", so a row still fails when
    // the reason is right but the prefix has been lost.
    constexpr std::string_view kPrefix = "Invalid Tevo Marshal CBOR: ";
    return text.starts_with(kPrefix) ? text.substr(kPrefix.size()) : "unprefixed: " + text;
}

// 0x81 opens an array of one item and 0xf6 is null, so this is a null inside depth arrays: depth 2
// gives 81 81 f6.
std::string nested_arrays(size_t depth) {
    return std::string(depth, '\x81') + '\xf6';
}

// Heads take the shortest form. 23 still fits the initial byte (17), 24 needs one byte more (18
// 18) and 500, which is 0x1f4, needs two (19 01 f4). A negative n is stored as -1 - n under its
// own major type, so -25 stores 24 and becomes 38 18.
TEST(MarshalCbor, EncoderWritesOneEncodingPerItem) {
    // One past the largest 64-bit argument, hence the 128-bit type. The negative side reaches one
    // further than the positive: -2^64 is stored as 2^64 - 1 and still encodes, while 2^64 and
    // -2^64 - 1 are refused.
    const Int128 two_to_64 = Int128(1) << 64;
    // The encoder writes more than the scanner admits: tag 1 encodes here as c1 f6, which the
    // scanner test expects to be refused. Map entries keep the order they were given, "b" before
    // "a"; nothing sorts them.
    const std::pair<CborValue, std::string_view> cases[] = {
        {CborValue(), "f6"},
        {CborValue::boolean(true), "f5"},
        {CborValue::boolean(false), "f4"},
        {CborValue::integer(0), "00"},
        {CborValue::integer(23), "17"},
        {CborValue::integer(24), "1818"},
        {CborValue::integer(500), "1901f4"},
        {CborValue::integer(65536), "1a00010000"},
        {CborValue::integer(int64_t{1} << 32), "1b0000000100000000"},
        {CborValue::integer(-1), "20"},
        {CborValue::integer(-25), "3818"},
        {CborValue::integer(-two_to_64), "3bffffffffffffffff"},
        {CborValue::integer(two_to_64),
         "!Invalid Tevo Marshal CBOR: integer is outside supported range"},
        {CborValue::integer(-two_to_64 - 1),
         "!Invalid Tevo Marshal CBOR: integer is outside supported range"},
        {CborValue::number(1.0), "fb3ff0000000000000"},
        {CborValue::number(-0.0), "fb8000000000000000"},
        {CborValue::number(std::nan("")), "!Invalid Tevo Marshal CBOR: NaN is invalid"},
        {CborValue::number(-HUGE_VAL), "!Invalid Tevo Marshal CBOR: infinite float is invalid"},
        {CborValue::text("a"), "6161"},
        {CborValue::bytes("a"), "4161"},
        {CborValue::array({CborValue::integer(1), CborValue()}), "8201f6"},
        {CborValue::map(
             {{CborValue::text("b"), CborValue::integer(1)}, {CborValue::text("a"), CborValue()}}),
         "a26162016161f6"},
        {CborValue::tag(55799, CborValue()), "d9d9f7f6"},
        {CborValue::tag(1, CborValue()), "c1f6"},
    };
    for (const auto& [item, want] : cases)
        EXPECT_EQ(encoded(item), want);
    // 24 is the first length that does not fit the initial byte: 0x60 + 24 is 0x78, and the length
    // follows as 0x18.
    EXPECT_EQ(encoded(CborValue::text(std::string(24, 'x'))), "7818" + hex(std::string(24, 'x')));
}

// Integers are admitted up to 2^53 - 1 on either side of zero. The positive limit has the argument
// 1fffffffffffff; the negative one ends in fe, because -(2^53 - 1) is stored as 2^53 - 2. One step
// further is refused on both sides. Tag 55799 (d9 d9 f7) passes only as the outermost item, and
// not twice.
TEST(MarshalCbor, ScannerAdmitsTheSubsetAndNamesEachRefusal) {
    // An argument must use its shortest form: 18 17 is refused because 23 fits the initial byte,
    // and 19 00 ff because 255 fits one byte. The depth limit is 128 levels, and the envelope's
    // tag counts as one of them, so 128 bare arrays pass but only 127 pass beneath the tag.
    // Repeated map keys and an array as a key are admitted.
    const std::pair<std::string, std::string_view> cases[] = {
        {"", "incomplete initial byte"},
        {bytes({0xf6}), "ok"},
        {bytes({0xf6, 0x00}), "trailing bytes after item"},
        {bytes({0xd9, 0xd9, 0xf7, 0xf6}), "ok"},
        {bytes({0x81, 0xd9, 0xd9, 0xf7, 0xf6}), "unsupported tag 55799"},
        {bytes({0xd9, 0xd9, 0xf7, 0xd9, 0xd9, 0xf7, 0xf6}), "unsupported tag 55799"},
        {bytes({0xc1, 0xf6}), "unsupported tag 1"},
        {bytes({0x1b, 0x00, 0x1f, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff}), "ok"},
        {bytes({0x1b, 0x00, 0x20, 0, 0, 0, 0, 0, 0}), "integer outside Tevo Number range"},
        {bytes({0x3b, 0x00, 0x1f, 0xff, 0xff, 0xff, 0xff, 0xff, 0xfe}), "ok"},
        {bytes({0x3b, 0x00, 0x1f, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff}),
         "integer outside Tevo Number range"},
        {bytes({0x18, 0x17}), "non-shortest integer or length"},
        {bytes({0x18, 0x18}), "ok"},
        {bytes({0x19, 0x00, 0xff}), "non-shortest integer or length"},
        {bytes({0x1a, 0x00, 0x00, 0xff, 0xff}), "non-shortest integer or length"},
        {bytes({0x1b, 0, 0, 0, 0, 0xff, 0xff, 0xff, 0xff}), "non-shortest integer or length"},
        {bytes({0x78, 0x01, 0x61}), "non-shortest integer or length"},
        {bytes({0x18}), "incomplete uint8 argument"},
        {bytes({0x19, 0x01}), "incomplete uint16 argument"},
        {bytes({0x1a, 0x01, 0x00}), "incomplete uint32 argument"},
        {bytes({0x1b, 0x01}), "incomplete uint64 argument"},
        {bytes({0xf7}), "unsupported simple value"},
        {bytes({0xf8, 0x20}), "unsupported simple value"},
        {bytes({0xf8}), "unsupported simple value"},
        {bytes({0xe0}), "unsupported simple value"},
        {bytes({0xff}), "indefinite-length item"},
        {bytes({0x5f}), "indefinite-length item"},
        {bytes({0x9f, 0xff}), "indefinite-length item"},
        {bytes({0x1c}), "reserved additional information"},
        {bytes({0xfe}), "reserved additional information"},
        {bytes({0xf9, 0x3c, 0x00}), "half-precision float is invalid"},
        {bytes({0xfa, 0x3f, 0x80, 0x00, 0x00}), "single-precision float is invalid"},
        {bytes({0xfb, 0x7f, 0xf8, 0, 0, 0, 0, 0, 0}), "NaN is invalid"},
        {bytes({0xfb, 0x7f, 0xf0, 0, 0, 0, 0, 0, 1}), "NaN is invalid"},
        {bytes({0xfb, 0x7f, 0xf0, 0, 0, 0, 0, 0, 0}), "infinite float is invalid"},
        {bytes({0xfb, 0x80, 0, 0, 0, 0, 0, 0, 0}), "ok"},
        {bytes({0xfb, 0x3f, 0xf0}), "incomplete binary64 float"},
        {bytes({0x62, 0x61}), "incomplete string payload"},
        {bytes({0x5b, 0, 0, 0, 1, 0, 0, 0, 0}), "incomplete string payload"},
        {bytes({0x61, 0xff}), "ok"}, // text content is the decoder's to check
        {bytes({0xa2, 0x01, 0x02, 0x01, 0x03}), "ok"},
        {bytes({0xa1, 0x80, 0x01}), "ok"},
        {bytes({0xa1, 0x01}), "incomplete initial byte"},
        // A count beyond the data meets the end of it: nothing is sized by it.
        {bytes({0x9b, 0x00, 0x1f, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff}), "incomplete initial byte"},
        // 2^63 pairs are 2^64 items: a count that wraps to none must not end the map.
        {bytes({0xbb, 0x80, 0, 0, 0, 0, 0, 0, 0}), "incomplete initial byte"},
        {bytes({0xbb, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0x01}),
         "incomplete initial byte"},
        {nested_arrays(128), "ok"},
        {nested_arrays(129), "nesting too deep"},
        {std::string(200000, '\x81'), "nesting too deep"},
        {bytes({0xd9, 0xd9, 0xf7}) + nested_arrays(127), "ok"},
        {bytes({0xd9, 0xd9, 0xf7}) + nested_arrays(128), "nesting too deep"},
    };
    // Many rows expect the same reason, so a failure prints the hex of the input to tell them
    // apart.
    for (const auto& [data, want] : cases)
        EXPECT_EQ(checked(data), want) << hex(data);
}

TEST(MarshalCbor, ScanReturnsTheEndOfOneItem) {
    // An array of 1 and "a" fills bytes 0 to 3, and the null at byte 4 is a separate item. The
    // first scan therefore ends at 4, and a scan begun there ends at 5.
    std::string data = bytes({0x82, 0x01, 0x61, 0x61, 0xf6});
    Result<size_t> end = scan_item(data, 0, false);
    ASSERT_FALSE(end.is_error());
    EXPECT_EQ(end.value(), 4u);
    EXPECT_EQ(scan_item(data, 4, true).value(), 5u);
    // The second and third arguments together must stay within the first: 2 + 2 just reaches 4,
    // while 3 + 2 is one too many.
    EXPECT_TRUE(require_available(4, 2, 2).is_error() == false);
    EXPECT_EQ(require_available(4, 3, 2).error().message(),
              "Invalid Tevo Marshal CBOR: incomplete string payload");
    // Even with 0 added, 5 lies beyond 4.
    EXPECT_TRUE(require_available(4, 5, 0).is_error());
    // 1 plus the largest size_t wraps to 0, which a plain addition would take to be within 4.
    EXPECT_TRUE(require_available(4, 1, std::numeric_limits<size_t>::max()).is_error());
}

TEST(MarshalCbor, DecoderBuildsWhatTheScannerAdmits) {
    // Under the tag, 84 opens an array of four: 20 is -1, 61 61 the text "a", 41 62 the byte
    // string "b", and a1 a map of one pair from 1 to the float -0.0.
    Result<CborValue> decoded =
        decode_whole_item(bytes({0xd9, 0xd9, 0xf7, 0x84, 0x20, 0x61, 0x61, 0x41, 0x62, 0xa1,
                                 0x01, 0xfb, 0x80, 0,    0,    0,    0,    0,    0,    0}));
    ASSERT_FALSE(decoded.is_error()) << decoded.error().message();
    // The tag stays in the decoded tree as the outermost item, so the expected value needs it too.
    CborValue expected = CborValue::tag(
        55799,
        CborValue::array({CborValue::integer(-1), CborValue::text("a"), CborValue::bytes("b"),
                          CborValue::map({{CborValue::integer(1), CborValue::number(-0.0)}})}));
    EXPECT_TRUE(decoded.value() == expected);

    // A one-byte text holding 0xff, a byte that UTF-8 never uses. The scanner passes this input,
    // so the refusal comes from the decoding step and carries the "decode failed" wording.
    Result<CborValue> not_utf8 = decode_whole_item(bytes({0x61, 0xff}));
    ASSERT_TRUE(not_utf8.is_error());
    EXPECT_TRUE(
        not_utf8.error().message().starts_with("Invalid Tevo Marshal CBOR: decode failed: "))
        << not_utf8.error().message();
    // The scan comes first: a refusal later in the input wins over bad text.
    EXPECT_EQ(decode_whole_item(bytes({0x82, 0x61, 0xff, 0xf7})).error().message(),
              "Invalid Tevo Marshal CBOR: unsupported simple value");
}

TEST(MarshalCbor, ViewsReadCheckedItemsWhereTheyLie) {
    // [1.5, {"k": [-1]}, h'00', "é", null, true]
    std::string data = bytes({0x86, 0xfb, 0x3f, 0xf8, 0,    0,    0,    0,    0,    0,    0xa1,
                              0x61, 0x6b, 0x81, 0x20, 0x41, 0x00, 0x62, 0xc3, 0xa9, 0xf6, 0xf5});
    Result<ItemView> checked = checked_whole_item(data);
    ASSERT_FALSE(checked.is_error()) << checked.error().message();
    ItemView top = checked.value();
    ASSERT_TRUE(top.is(CborValue::Type::Array));
    // end() is the offset just past the item, and the outer array spans the whole input.
    EXPECT_EQ(top.end(), data.size());
    ArrayView items = top.as_array();
    ASSERT_EQ(items.size(), 6u);
    EXPECT_EQ(items[0].as_float(), 1.5);
    ASSERT_TRUE(items[1].is(CborValue::Type::Map));
    ArrayView map = items[1].as_array(); // keys and values in turn
    // One pair counts as two items, so the key is at 0 and its value at 1.
    ASSERT_EQ(map.size(), 2u);
    EXPECT_EQ(map[0].as_text(), "k");
    EXPECT_EQ(map[1].as_array()[0].as_integer(), -1);
    // The length is given because a string view made from the bare literal would stop at the zero
    // byte and be empty.
    EXPECT_EQ(items[2].as_bytes(), std::string_view("\0", 1));
    EXPECT_EQ(items[3].as_text(), "é");
    EXPECT_TRUE(items[4].is(CborValue::Type::Null));
    EXPECT_TRUE(items[5].as_bool());

    // Indexing must reach the same items as the plain view, although they differ in length: the
    // float takes nine bytes and the null one.
    IndexedArray indexed(items);
    ASSERT_EQ(indexed.size(), 6u);
    for (size_t i = 0; i < indexed.size(); ++i)
        EXPECT_EQ(indexed[i].type(), items[i].type()) << i;

    // Only the envelope's tag holds anything: the view reads through it.
    std::string tagged = bytes({0xd9, 0xd9, 0xf7, 0x82, 0x80, 0x17});
    ItemView content = checked_whole_item(tagged).value().tag_content();
    // The first item is the empty array (80) and the second is 0x17, which is 23. item_after() has
    // to find the 23 although the array before it has no element to step over.
    IndexedArray empty(content.as_array()[0].as_array());
    EXPECT_EQ(empty.size(), 0u);
    EXPECT_EQ(empty.item_after().as_integer(), 23);
}

TEST(MarshalCbor, EncodingWhatWasDecodedGivesTheSameBytes) {
    // Holds what a round trip could change: a map with "b" before "a", whose order must survive,
    // and two arguments of 65536, the smallest that needs four bytes. 3a 00 01 00 00 is -65537,
    // and 5a 00 01 00 00 announces a byte string of 65536 bytes.
    std::string data = bytes({0xd9, 0xd9, 0xf7, 0x83, 0xa2, 0x61, 0x62, 0x01, 0x61, 0x61, 0x80,
                              0x3a, 0x00, 0x01, 0x00, 0x00, 0x5a, 0x00, 0x01, 0x00, 0x00});
    // The payload that the last head announced; with fewer bytes the scan would report an
    // incomplete string.
    data += std::string(65536, 'z');
    Result<CborValue> decoded = decode_whole_item(data);
    ASSERT_FALSE(decoded.is_error()) << decoded.error().message();
    std::string again;
    ASSERT_FALSE(encode_item(decoded.value(), again).is_error());
    EXPECT_EQ(hex(again), hex(data));
}

TEST(MarshalCbor, EqualityComparesVariantsAndOrder) {
    // Floats compare by value, so the two zeros are equal although they encode to different bytes,
    // and NaN is unequal even to itself.
    EXPECT_TRUE(CborValue::number(0.0) == CborValue::number(-0.0));
    EXPECT_FALSE(CborValue::number(std::nan("")) == CborValue::number(std::nan("")));
    // The type takes part in the comparison: 1 and 1.0 differ, as do a text and a byte string with
    // the same content.
    EXPECT_FALSE(CborValue::integer(1) == CborValue::number(1.0));
    EXPECT_FALSE(CborValue::text("a") == CborValue::bytes("a"));
    CborValue ab =
        CborValue::map({{CborValue::text("a"), CborValue()}, {CborValue::text("b"), CborValue()}});
    CborValue ba =
        CborValue::map({{CborValue::text("b"), CborValue()}, {CborValue::text("a"), CborValue()}});
    // Maps compare pair by pair in their stored order, which matches the encoder: the same pairs
    // in another order give other bytes.
    EXPECT_FALSE(ab == ba);
    EXPECT_NE(encoded(ab), encoded(ba));
    CborValue copy = ab;
    EXPECT_TRUE(copy == ab);
    // Both sides are built separately, so they can be equal only if the comparison goes through
    // the inner tag to its number and content.
    EXPECT_TRUE(CborValue::tag(1, CborValue::tag(2, CborValue())) ==
                CborValue::tag(1, CborValue::tag(2, CborValue())));
    EXPECT_FALSE(CborValue::tag(1, CborValue::tag(2, CborValue())) ==
                 CborValue::tag(1, CborValue::tag(3, CborValue())));
}

} // namespace
} // namespace tevo::stdlib::marshal::cbor
