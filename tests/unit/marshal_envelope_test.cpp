// The exact bytes dump writes for small graphs, that a graph dumped twice
// gives the same bytes, and what load makes of hand-built envelopes.

#include "runtime/stdlib/io/paths.h"
#include "runtime/stdlib/marshal/marshal.h"
#include "runtime/stdlib/time/time_library.h"
#include "runtime/value/records.h"
#include "script_harness.h"

#include <cmath>
#include <fmt/format.h>
#include <gtest/gtest.h>

namespace tevo::stdlib::marshal {
namespace {

// Writes two digits for every byte, with a leading zero where needed, so that loaded() can cut
// such text back into pairs.
std::string hex(std::string_view data) {
    std::string out;
    for (unsigned char c : data)
        out += fmt::format("{:02x}", c);
    return out;
}

// tag 55799, an array of six, the magic, version 1 and the empty options.
const std::string kHead = "d9d9f7866c" + hex("TEVO-MARSHAL") + "01a0";

// Gives the hex of the dump, or "!" and the error message, so that a table can list written bytes
// and refusals side by side.
std::string dumped(stdlib::NativeRuntime& runtime, const Value& value) {
    Result<std::string> bytes = dump_value(runtime, value);
    return bytes.is_error() ? "!" + bytes.error().message() : hex(bytes.value());
}

// Entries are assigned by key, so a repeated key would keep its last value. They go in as given,
// unsorted; the byte order seen in a dump comes from the dump itself.
Value dict(std::vector<std::pair<std::string, Value>> entries) {
    auto* buffer = new DictBuffer();
    for (auto& [key, value] : entries)
        buffer->entries[key] = std::move(value);
    return make_dict(Kind::Dict, buffer);
}

// After the head come the root, the object table and the code table. A scalar stands in the root
// itself and leaves both tables empty (80 80). A container becomes the reference 82 00 id, and its
// content is an entry in the object table, written as a kind and its items.
TEST(MarshalEnvelope, DumpWritesTheDocumentedBytes) {
    Runtime core = testing::runtime_at_level(0);
    stdlib::NativeRuntime runtime(core);
    // The cell gives this Dict an identity that both uses share: the array holds 820001 twice and
    // the table has two entries. The bare Dict below, used twice, is referred to as 820001 and
    // 820002 and makes three.
    Value shared = make_cell(dict({{"k", Value::number(1)}}));
    Value plain = dict({});
    // A whole Number up to 2^53 - 1 in size is written as an integer, so 3 and 3.0 give the same
    // byte. From 2^53 on it is a float, and -0.0 is also a float, since the integer 0 has no sign.
    // In the Dict row, 8203 is kind 3 and 83 opens three pairs, each a key and its value. A
    // read-only array is refused although a plain one is written, and the message calls both
    // Array.
    const std::pair<Value, std::string> cases[] = {
        {Value(), kHead + "f6"
                          "80"
                          "80"},
        {Value::number(3), kHead + "03"
                                   "80"
                                   "80"},
        {Value::number(3.0), kHead + "03"
                                     "80"
                                     "80"},
        {Value::number(3.5), kHead + "fb400c000000000000"
                                     "80"
                                     "80"},
        {Value::number(-0.0), kHead + "fb8000000000000000"
                                      "80"
                                      "80"},
        {Value::number(9007199254740991.0), kHead + "1b001fffffffffffff"
                                                    "80"
                                                    "80"},
        {Value::number(9007199254740992.0), kHead + "fb4340000000000000"
                                                    "80"
                                                    "80"},
        {Value::number(-9007199254740991.0), kHead + "3b001ffffffffffffe"
                                                     "80"
                                                     "80"},
        {Value::number(0.5e-320), kHead + "fb00000000000003f4"
                                          "80"
                                          "80"},
        {Value::string("a"), kHead + "6161"
                                     "80"
                                     "80"},
        {Value::binary("a"), kHead + "4161"
                                     "80"
                                     "80"},
        {Value::boolean(true), kHead + "f5"
                                       "80"
                                       "80"},
        // [1]: the root refers to entry 0, an Array (kind 2) of one item.
        {make_array(Kind::Array, {Value::number(1)}), kHead + "820000"
                                                              "81"
                                                              "820281"
                                                              "01"
                                                              "80"},
        // Keys in byte order, a prefix first.
        {dict({{"b", Value::number(1)}, {"a", Value::number(2)}, {"ab", Value::number(3)}}),
         kHead + "820000"
                 "81"
                 "8203"
                 "83"
                 "82616102"
                 "8262616203"
                 "82616201"
                 "80"},
        // The same plain Dict twice is two entries; a shared cell once.
        {make_array(Kind::Array, {plain, plain}), kHead + "820000"
                                                          "83"
                                                          "8202"
                                                          "82820001820002"
                                                          "820380"
                                                          "820380"
                                                          "80"},
        {make_array(Kind::Array, {shared, shared}), kHead + "820000"
                                                            "82"
                                                            "8202"
                                                            "82820001820001"
                                                            "8203"
                                                            "81"
                                                            "82616b01"
                                                            "80"},
        {Value::number(NAN),
         "!MarshallingException: std/marshal.dump failed: Number value is not finite"},
        {Value::number(HUGE_VAL),
         "!MarshallingException: std/marshal.dump failed: Number value is not finite"},
        {Value::regexp("a+", ""), "!MarshallingException: std/marshal.dump failed: Value of type "
                                  "Regexp is not marshalable in this phase"},
        {make_array(Kind::ReadOnlyArray, {}),
         "!MarshallingException: std/marshal.dump failed: Value of type Array is not marshalable "
         "in this phase"},
        {make_native_function("to_string"), "!MarshallingException: std/marshal.dump failed: Value "
                                            "of type Function is not marshalable in this phase"},
    };
    // The rendered value names the failing row, since the long hex strings differ in only a few
    // digits.
    for (const auto& [value, want] : cases)
        EXPECT_EQ(dumped(runtime, value), want) << value.render();
    // Nineteen bytes of head (3 for the tag, 1 for the array, 13 for the magic with its length, 1
    // for the version, 1 for the options), then the null root and two empty tables.
    EXPECT_EQ(dumped(runtime, Value()).size(), 44u); // 22 bytes
}

TEST(MarshalEnvelope, TimeAndPathObjectsAreWrittenFromTheirState) {
    Runtime core = testing::runtime_at_level(0);
    stdlib::NativeRuntime runtime(core);
    // Kind 13 is 0d, 81 opens its one field, and the path is six bytes long, so its text head is
    // 0x60 + 6 = 66.
    Value path = io::path_object_with_cleanup(runtime, "/tmp/x", std::nullopt);
    // [0, 0]; the table [[13, ["/tmp/x"]]].
    EXPECT_EQ(dumped(runtime, path), kHead +
                                         "820000"
                                         "81"
                                         "820d81"
                                         "66" +
                                         hex("/tmp/x") + "80");
    // Shown as "a\uFFFD", such a path would reload as another file's name.
    Value not_utf8 = io::path_object_with_cleanup(runtime, "a\xFF", std::nullopt);
    // 0xFF never occurs in UTF-8, so the dump has to fail here instead of writing a replacement
    // character.
    EXPECT_EQ(
        dumped(runtime, not_utf8),
        "!MarshallingException: std/marshal.dump failed: Path value has invalid internal path");
    // [12, [1.5, zone]]: the epoch by the Number rule, the zone as the state holds it.
    std::string time = dumped(runtime, time::time_object(1.5));
    // Kind 12 is 0c with two fields, and fb3ff8000000000000 is 1.5. Only the start is compared,
    // which leaves the zone that follows open.
    EXPECT_TRUE(time.starts_with(kHead + "820000"
                                         "81"
                                         "820c82"
                                         "fb3ff8000000000000"))
        << time;
    // The epoch goes through the same check as a plain Number, so NaN gives the same message.
    EXPECT_EQ(dumped(runtime, time::time_object(NAN)),
              "!MarshallingException: std/marshal.dump failed: Number value is not finite");
}

TEST(MarshalEnvelope, OneGraphDumpsToTheSameBytesTwice) {
    Runtime core = testing::runtime_at_level(0);
    stdlib::NativeRuntime runtime(core);
    // One cell reached by two paths, under "z" and inside the pair list under "a", so the graph
    // has sharing as well as nesting.
    Value inner = make_cell(make_array(Kind::Set, {Value::string("x"), Value::number(2.5)}));
    // The keys are given out of order and the pair list repeats the key "k", so both the sorting
    // of a Dict and the kept duplicates of a pair list must come out alike in the two dumps.
    Value graph =
        dict({{"z", inner},
              {"a", make_pair_list({{"k", inner}, {"k", Value::binary("\x01")}})},
              {"m", make_pair("p", make_array(Kind::Bag, {Value(), Value::boolean(false)}))}});
    std::string first = dumped(runtime, graph);
    // A good dump starts with the d of tag d9d9f7. Without this check two equal error texts, which
    // start with "!", would pass the comparison below.
    EXPECT_EQ(first.front(), 'd');
    EXPECT_EQ(dumped(runtime, graph), first);
}

// Turns hex into bytes, loads them and renders the result. "!" marks a refusal by the load and
// "!!" a failure to render what was loaded, so the two cannot be taken for each other.
std::string loaded(stdlib::NativeRuntime& runtime, std::string_view hex_bytes) {
    std::string data;
    // Steps by whole pairs; a lone last digit would be left out, so the rows need an even number
    // of digits.
    for (size_t i = 0; i + 1 < hex_bytes.size(); i += 2)
        data.push_back(
            static_cast<char>(std::stoi(std::string(hex_bytes.substr(i, 2)), nullptr, 16)));
    Result<Value> value = load_value(runtime, data);
    if (value.is_error())
        return "!" + value.error().message();
    Result<std::string> text = runtime.render_value(value.value());
    return text.is_error() ? "!!" + text.error().message() : text.release_value();
}

TEST(MarshalEnvelope, LoadChecksTheEnvelopeInOrder) {
    Runtime core = testing::runtime_at_level(0);
    stdlib::NativeRuntime runtime(core);
    const std::string fail = "!UnmarshallingException: std/marshal.load failed: ";
    // The magic without the tag and array head, for rows that change the field count, the version
    // or the options. 6c is a text of twelve bytes, so the misspelt magic keeps that length and
    // differs only in its last letter.
    const std::string magic = "6c" + hex("TEVO-MARSHAL");
    // The version must be an integer item, so 1.0 is refused although it equals 1, while options
    // that are not empty (a1f6f6) are accepted. A root array is read by its first item: [0, id] is
    // a reference, [1, value] a weak storage record, which is not allowed at the root, and [1, [1,
    // 5]] gets the message for nested records instead. Reference ids must be integers inside the
    // table, so both -1 and 1.5 fail, each with its own message.
    const std::pair<std::string, std::string> cases[] = {
        {kHead + "05"
                 "80"
                 "80",
         "5"},
        {kHead + "fb4016000000000000"
                 "80"
                 "80",
         "5.5"},
        {"d9d9f786" + magic +
             "01"
             "a1f6f6"
             "f6"
             "80"
             "80",
         ""},
        {kHead + "f6"
                 "80"
                 "80"
                 "00",
         fail + "Invalid Tevo Marshal CBOR: trailing bytes after item"},
        {"f6", fail + "Top-level item is not tag 55799"},
        {"d9d9f7f6", fail + "Envelope must be an array"},
        {"d9d9f785" + magic + "01a0f680", fail + "Envelope must contain exactly 6 fields"},
        {"d9d9f787" + magic + "01a0f6808080", fail + "Envelope must contain exactly 6 fields"},
        {"d9d9f786"
         "6c" +
             hex("TEVO-MARSHAM") + "01a0f68080",
         fail + "Envelope magic is invalid"},
        {"d9d9f786" + magic + "02a0f68080", fail + "Unsupported Tevo Marshal version"},
        {"d9d9f786" + magic + "fb3ff0000000000000a0f68080",
         fail + "Unsupported Tevo Marshal version"},
        {"d9d9f786" + magic + "0180f68080", fail + "Envelope options must be a map"},
        {kHead + "f6"
                 "a0"
                 "80",
         fail + "Envelope object table must be an array"},
        {kHead + "f6"
                 "80"
                 "a0",
         fail + "Envelope code table must be an array"},
        {kHead + "820105"
                 "80"
                 "80",
         fail + "Envelope root weak storage record is not allowed here"},
        {kHead + "82018201"
                 "05"
                 "80"
                 "80",
         fail + "Envelope root nested weak storage records are invalid"},
        {kHead + "820200"
                 "80"
                 "80",
         fail + "Envelope root marker must be 0 or 1"},
        {kHead + "8100"
                 "80"
                 "80",
         fail + "Envelope root array must be [0, id] or [1, value]"},
        {kHead + "a0"
                 "80"
                 "80",
         fail + "Envelope root is not a scalar or supported reference"},
        {kHead + "820020"
                 "80"
                 "80",
         fail + "Reference id -1 is outside the object table"},
        {kHead + "8200fb3ff8000000000000"
                 "80"
                 "80",
         fail + "Encoded reference id must be an integer"},
    };
    // Several rows expect the same message, so a failure prints the envelope's hex as well.
    for (const auto& [bytes, want] : cases)
        EXPECT_EQ(loaded(runtime, bytes), want) << bytes;
}

} // namespace
} // namespace tevo::stdlib::marshal
