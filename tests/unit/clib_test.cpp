// The C call shim and the descriptor normalisation of std/clib, below the
// script surface: codes the scripts cannot pass, and descriptor values of
// every shape.

#include "runtime/stdlib/clib/clib_ffi.h"
#include "runtime/stdlib/clib/descriptors.h"
#include "runtime/value/records.h"

#include <cmath>
#include <gtest/gtest.h>
#include <string>
#include <utility>
#include <vector>

namespace tevo {
namespace {

using stdlib::clib::ClibDescriptor;
using stdlib::clib::CType;

// Counts the entries into forty_two and nothing, so that a refused call can be shown never to have
// reached its function.
int calls = 0;
int64_t forty_two() {
    return ++calls, 42;
}
void nothing() {
    ++calls;
}
// The high bits are set so that the result lies above 127, where a byte read back as signed would
// come out negative.
uint8_t odd(uint64_t value) {
    return static_cast<uint8_t>(0xF0 | (value & 1));
}
// Every argument adds to the sum, so one that is lost, swapped or read as the wrong type changes
// the result. Whole numbers, floating values and a pointer are mixed because calling conventions
// may pass them in different registers.
double mixed(int64_t a, uint64_t b, double c, uint8_t d, const char* e) {
    return static_cast<double>(a) + static_cast<double>(b) + c + d + (e ? e[0] : 0);
}
// Returns a pointer into its own argument, which shows that an address goes in and comes back
// whole.
const char* second(const char* text) {
    return text + 1;
}

// Fills the value through its 64-bit view; a negative number is passed as its bits, cast to
// unsigned.
FfiCell cell(uint32_t code, uint64_t bits) {
    FfiCell made{};
    made.code = code;
    made.value.u64 = bits;
    return made;
}

TEST(ClibShim, CallsWithEveryTypeCode) {
    // The result starts with a wrong code and stale bits, so the checks below pass only if the
    // call writes both.
    FfiCell result = cell(99, 0xDEADBEEF);
    // A null return means that the function was called; a refusal returns its message instead.
    ASSERT_EQ(tevo_ffi_call(reinterpret_cast<void*>(forty_two), TEVO_FFI_SINT64, nullptr, nullptr,
                            0, &result),
              nullptr);
    EXPECT_EQ(result.code, uint32_t{TEVO_FFI_SINT64});
    EXPECT_EQ(result.value.s64, 42);

    // Made stale again: a void function has no value to store, so the 0 expected below has to be
    // written by the shim.
    result = cell(0, 0xDEADBEEF);
    ASSERT_EQ(tevo_ffi_call(reinterpret_cast<void*>(nothing), TEVO_FFI_VOID, nullptr, nullptr, 0,
                            &result),
              nullptr);
    EXPECT_EQ(result.value.u64, 0u) << "a void function leaves 0";

    const uint32_t one_unsigned[] = {TEVO_FFI_UINT64};
    FfiCell three = cell(TEVO_FFI_UINT64, 3);
    ASSERT_EQ(tevo_ffi_call(reinterpret_cast<void*>(odd), TEVO_FFI_UINT8, one_unsigned, &three, 1,
                            &result),
              nullptr);
    // 3 is odd, so its low bit joins 0xF0 and gives 0xF1.
    EXPECT_EQ(result.value.u8, 0xF1);

    const uint32_t codes[] = {TEVO_FFI_SINT64, TEVO_FFI_UINT64, TEVO_FFI_DOUBLE, TEVO_FFI_UINT8,
                              TEVO_FFI_POINTER};
    // The last three cells leave their own code at zero, and the call still works: the parameter
    // types come from the codes array, which runs parallel to the cells.
    FfiCell cells[5] = {
        cell(TEVO_FFI_SINT64, static_cast<uint64_t>(-10)), cell(TEVO_FFI_UINT64, 20), {}, {}, {}};
    cells[2].value.f64 = 0.5;
    // Only the first byte of a uint8 counts.
    cells[3].value.u64 = 0xFFFFFF07;
    // The cell's pointer is not const, hence the cast; the callee just reads the text.
    cells[4].value.pointer = const_cast<char*>("A");
    ASSERT_EQ(
        tevo_ffi_call(reinterpret_cast<void*>(mixed), TEVO_FFI_DOUBLE, codes, cells, 5, &result),
        nullptr);
    // 'A' is 65, so the sum is 82.5, which a double holds exactly.
    EXPECT_EQ(result.value.f64, -10 + 20 + 0.5 + 7 + 'A');

    const uint32_t one_pointer[] = {TEVO_FFI_POINTER};
    FfiCell text{};
    text.value.pointer = const_cast<char*>("xyz");
    ASSERT_EQ(tevo_ffi_call(reinterpret_cast<void*>(second), TEVO_FFI_POINTER, one_pointer, &text,
                            1, &result),
              nullptr);
    EXPECT_STREQ(static_cast<const char*>(result.value.pointer), "yz");
}

// A bad request must come back as a message before any code runs, since a call with the wrong
// types cannot be undone.
TEST(ClibShim, RefusesWithoutCalling) {
    struct Case {
        const char* what;
        void* function;
        uint32_t return_code;
        std::vector<uint32_t> parameters;
        const char* error;
    };
    void* present = reinterpret_cast<void*>(forty_two);
    // The second row has two faults and fixes the order of the checks: the missing function is
    // reported before the return code. Void is a return type but no parameter type.
    const Case cases[] = {
        {"no function", nullptr, TEVO_FFI_SINT64, {}, "C function pointer is null"},
        {"no function and a bad return code", nullptr, 7, {}, "C function pointer is null"},
        {"a bad return code", present, 7, {}, "unsupported C return type"},
        {"a void parameter",
         present,
         TEVO_FFI_SINT64,
         {TEVO_FFI_VOID},
         "unsupported C parameter type"},
        {"a parameter code past the last",
         present,
         TEVO_FFI_SINT64,
         {TEVO_FFI_SINT64, 6},
         "unsupported C parameter type"},
    };
    for (const Case& c : cases) {
        // Reset for each row, because the calls made by the test above are counted in the same
        // variable.
        calls = 0;
        // One zeroed cell for each parameter, so the refusal can come from the codes alone and not
        // from a missing argument.
        std::vector<FfiCell> cells(c.parameters.size());
        FfiCell result{};
        const char* error = tevo_ffi_call(c.function, c.return_code, c.parameters.data(),
                                          cells.data(), c.parameters.size(), &result);
        EXPECT_STREQ(error, c.error) << c.what;
        EXPECT_EQ(calls, 0) << c.what;
    }
}

// ---- Descriptors ----

Value dict(std::initializer_list<std::pair<const char*, Value>> entries) {
    auto* buffer = new DictBuffer();
    for (const auto& [key, value] : entries)
        buffer->entries.emplace(key, value);
    return make_dict(Kind::Dict, buffer);
}

// Writes out what departs from a plain signed descriptor, so a row has to name just what it is
// about.
std::string describe(const ClibDescriptor& d) {
    // Indexed by the number of the CType, so the names must stand in the order of its enumerators;
    // a reordered or added type needs the same change here.
    static const char* const kTypes[] = {"null", "bool", "int", "float", "binary"};
    std::string text = kTypes[static_cast<int>(d.type)];
    if (!d.is_signed)
        text += " unsigned";
    if (d.terminated)
        text += " terminated";
    if (d.nullable)
        text += " nullable";
    // Tests whether a length is set, not whether it is nonzero: "length=0" and no length at all
    // are different results.
    if (d.length)
        text += " length=" + std::to_string(*d.length);
    if (d.length_arg)
        text += " length_arg=" + std::to_string(*d.length_arg);
    // Likewise a free name that is set but empty shows as "free=".
    if (d.free)
        text += " free=" + *d.free;
    return text;
}

// The "!" keeps an error apart from a description in the same column; "return" is the name the
// messages give the descriptor.
std::string normalized(const Value& value) {
    Result<ClibDescriptor> descriptor = stdlib::clib::normalize_descriptor(value, "return");
    return descriptor.is_error() ? "!" + descriptor.error().message()
                                 : describe(descriptor.value());
}

TEST(ClibDescriptors, Normalisation) {
    // Not a number counts as true where a flag is wanted and becomes 0 where a length is.
    const double nan = std::nan("");
    struct Case {
        Value descriptor;
        const char* expected;
    };
    // Type names ignore case for ASCII letters alone: the accented capital stays while "NT" is
    // lowered. They are not trimmed, so "int " is refused. Flags go by truth: the text "no" is
    // true, an empty text or a cell holding 0 is false, and a null "signed" keeps the default.
    // Bits must come to exactly 64, so 63.9 is not rounded up, while "6.4e1" and "0x40" both pass.
    // Lengths are cut to whole numbers and held in range: 2.7 gives 2, -3 gives 0 and 1e30 the
    // largest 64-bit count. A cell around "nul" is not looked into.
    const Case cases[] = {
        {Value::string("int"), "int"},
        {Value::string("BINARY"), "binary"},
        {make_cell(Value::string("float")), "float"},
        {Value::string("int "), "!return descriptor has unsupported type 'int '"},
        {Value::string("\xC3\x89NT"), "!return descriptor has unsupported type '\xC3\x89nt'"},
        {Value::number(1), "!return descriptor must be String or Dict, got Number"},
        {make_array(Kind::Array, {}), "!return descriptor must be String or Dict, got Array"},
        {dict({}), "!return descriptor has unsupported type ''"},
        {dict({{"type", Value::number(1)}}), "!return descriptor has unsupported type '1'"},
        {dict({{"type", Value::string("int")}, {"signed", Value::boolean(false)}}), "int unsigned"},
        {dict({{"type", Value::string("int")}, {"signed", Value::number(nan)}}), "int"},
        {dict({{"type", Value::string("int")}, {"signed", Value::string("")}}), "int unsigned"},
        {dict({{"type", Value::string("int")}, {"signed", make_cell(Value::number(0))}}),
         "int unsigned"},
        {dict({{"type", Value::string("int")}, {"signed", Value::null()}}), "int"},
        {dict({{"type", Value::string("int")}, {"bits", Value::number(63.9)}}),
         "!return int descriptor only supports bits=64"},
        {dict({{"type", Value::string("int")}, {"bits", Value::string("6.4e1")}}), "int"},
        {dict({{"type", Value::string("int")}, {"bits", Value::string("inf")}}),
         "!return int descriptor only supports bits=64"},
        {dict({{"type", Value::string("float")}, {"bits", Value::string("0x40")}}), "float"},
        {dict({{"type", Value::string("binary")}, {"terminated_by", Value::string("nul")}}),
         "binary terminated"},
        {dict({{"type", Value::string("binary")},
               {"terminated_by", make_cell(Value::string("nul"))}}),
         "binary"},
        {dict({{"type", Value::string("binary")}, {"nullable", Value::string("no")}}),
         "binary nullable"},
        {dict({{"type", Value::string("binary")},
               {"length", Value::number(-3)},
               {"length_arg", Value::number(2.7)}}),
         "binary length=0 length_arg=2"},
        {dict({{"type", Value::string("binary")}, {"length", Value::number(1e30)}}),
         "binary length=18446744073709551615"},
        {dict({{"type", Value::string("binary")}, {"length", Value::number(nan)}}),
         "binary length=0"},
        {dict({{"type", Value::string("binary")}, {"free", Value::null()}}), "binary free="},
        {dict({{"type", Value::string("binary")},
               {"free", Value::string("release")},
               {"other", Value::number(1)}}),
         "binary free=release"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(normalized(c.descriptor), c.expected) << c.descriptor.render();
}

TEST(ClibDescriptors, ParameterLists) {
    // Each descriptor ends in a semicolon, so the text shows both their number and their order; an
    // empty list gives an empty text, not an error.
    auto outcome = [](const Value& params) {
        Result<std::vector<ClibDescriptor>> list = stdlib::clib::normalize_params(params);
        if (list.is_error())
            return "!" + list.error().message();
        std::string text;
        for (const ClibDescriptor& d : list.value())
            text += describe(d) + ";";
        return text;
    };
    EXPECT_EQ(outcome(make_array(Kind::Array, {})), "");
    EXPECT_EQ(
        outcome(make_cell(make_array(Kind::Array, {Value::string("int"), Value::string("null")}))),
        "int;null;");
    // A cell around an Array is looked through, as the case above shows, but a read-only array is
    // refused although its items would do.
    EXPECT_EQ(outcome(make_array(Kind::ReadOnlyArray, {Value::string("int")})),
              "!params descriptor must be Array");
    EXPECT_EQ(outcome(Value::string("int")), "!params descriptor must be Array");
    // Parameters are numbered from 0 in the message: the second one is at fault here. One bad
    // entry fails the whole list.
    EXPECT_EQ(outcome(make_array(Kind::Array, {Value::string("int"), Value::string("str")})),
              "!parameter 1 descriptor has unsupported type 'str'");
}

TEST(ClibDescriptors, TypeCodes) {
    // Gives the parameter code first and the return code second, for the same descriptor.
    auto codes = [](CType type, bool is_signed) {
        ClibDescriptor d;
        d.type = type;
        d.is_signed = is_signed;
        return std::pair(stdlib::clib::parameter_code(d), stdlib::clib::return_code(d));
    };
    // Null is the one type whose two codes differ: as a parameter it is passed as a pointer, as a
    // return type it means that nothing comes back.
    EXPECT_EQ(codes(CType::null, true),
              std::pair(uint32_t{TEVO_FFI_POINTER}, uint32_t{TEVO_FFI_VOID}));
    EXPECT_EQ(codes(CType::boolean, true),
              std::pair(uint32_t{TEVO_FFI_UINT8}, uint32_t{TEVO_FFI_UINT8}));
    EXPECT_EQ(codes(CType::integer, true),
              std::pair(uint32_t{TEVO_FFI_SINT64}, uint32_t{TEVO_FFI_SINT64}));
    // Signedness picks between the two 64-bit integer codes, in both positions.
    EXPECT_EQ(codes(CType::integer, false),
              std::pair(uint32_t{TEVO_FFI_UINT64}, uint32_t{TEVO_FFI_UINT64}));
    EXPECT_EQ(codes(CType::floating, true),
              std::pair(uint32_t{TEVO_FFI_DOUBLE}, uint32_t{TEVO_FFI_DOUBLE}));
    EXPECT_EQ(codes(CType::binary, true),
              std::pair(uint32_t{TEVO_FFI_POINTER}, uint32_t{TEVO_FFI_POINTER}));
}

} // namespace
} // namespace tevo
