/*
 * Turns script values into FFI argument cells and the C result cell back into a script value.
 * prepare_arg checks one argument against its descriptor and fills a cell; for a byte string it
 * copies the data into the caller's `kept` list and points the cell at the copy. After the C call,
 * convert_result reads the cell member that the return type selects and, for bytes, asks
 * binary_length how many to take. Both switch on the descriptor's type, so the member written or
 * read follows from the descriptor, not from the value.
 */
#include "runtime/stdlib/clib/conversion.h"

#include "common/text_limits.h"
#include "runtime/stdlib/sdk/sdk.h"

#include <cstdint>
#include <cstring>
#include <fmt/format.h>

namespace tevo::stdlib::clib {

namespace {

TevoCoreError wrong_type(size_t position, std::string_view expected, const Value& argument) {
    return TevoCoreError::runtime(
        fmt::format("argument {} must be {}, got {}", position, expected, argument.type_name()));
}

FfiCell cell(uint32_t code) {
    // Null arguments return this cell unfilled and rely on the braces for their null address.
    FfiCell made{};
    made.code = code;
    return made;
}

// The length of a byte-string result, or its error.
Result<uint64_t> binary_length(const ClibDescriptor& descriptor, const char* data,
                               std::span<const Value> arguments, size_t limit) {
    // The first source present wins: a fixed length, then the argument picked by length_arg, then
    // the terminator.
    if (descriptor.length)
        return *descriptor.length;
    if (descriptor.length_arg) {
        uint64_t position = *descriptor.length_arg;
        // The bounds test comes first because the other two index the array. `!(x >= 0)` refuses
        // NaN along with negative numbers.
        if (position >= arguments.size() || !arguments[position].is(Kind::Number) ||
            !(arguments[position].as_number() >= 0))
            return TevoCoreError::runtime("binary return length_arg value must be non-negative");
        return saturating_unsigned(arguments[position].as_number());
    }
    if (descriptor.terminated) {
        // Never past the zero byte, nor past the largest length allowed (one
        // byte more shows a longer text); no object is larger than PTRDIFF_MAX.
        constexpr uint64_t largest_object = PTRDIFF_MAX;
        // With a limit of 10, a text of 10 bytes measures 10 and is accepted; one of 25 measures
        // 11, which convert_result refuses.
        return ::strnlen(data, limit < largest_object ? limit + 1 : largest_object);
    }
    return TevoCoreError::runtime("binary return requires length, length_arg, or terminated_by");
}

} // namespace

Result<FfiCell> prepare_arg(const ClibDescriptor& descriptor, const Value& given, size_t position,
                            KeptBuffers& kept) {
    const Value& argument = through_cells(given);
    switch (descriptor.type) {
    case CType::null: {
        if (!argument.is_null())
            return wrong_type(position, "Null", argument);
        return cell(TEVO_FFI_POINTER);
    }
    case CType::boolean: {
        if (!argument.is(Kind::Boolean))
            return wrong_type(position, "Boolean", argument);
        FfiCell made = cell(TEVO_FFI_UINT8);
        made.value.u8 = argument.as_boolean() ? 1 : 0;
        return made;
    }
    case CType::integer: {
        if (!argument.is_number())
            return wrong_type(position, "Number", argument);
        double number = argument.as_number();
        if (descriptor.is_signed) {
            FfiCell made = cell(TEVO_FFI_SINT64);
            // Numbers out of range are clamped, not refused: 1e19 becomes INT64_MAX. Fractions are
            // cut, so 3.9 becomes 3.
            made.value.s64 = saturating_signed(number);
            return made;
        }
        // Tested before truncation, so -0.5 is refused although it would truncate to 0; NaN fails
        // the comparison too.
        if (!(number >= 0))
            return TevoCoreError::runtime(
                fmt::format("argument {} must be non-negative for unsigned int", position));
        FfiCell made = cell(TEVO_FFI_UINT64);
        made.value.u64 = saturating_unsigned(number);
        return made;
    }
    case CType::floating: {
        if (!argument.is_number())
            return wrong_type(position, "Number", argument);
        FfiCell made = cell(TEVO_FFI_DOUBLE);
        made.value.f64 = argument.as_number();
        return made;
    }
    case CType::binary: {
        if (argument.is_null() && descriptor.nullable)
            return cell(TEVO_FFI_POINTER);
        if (!argument.is(Kind::BinaryString))
            return wrong_type(position, "BinaryString", argument);
        std::string_view bytes = argument.text();
        // One byte more than the data, always a NUL: the terminator that
        // `terminated_by` asks for, and an address even for empty data.
        auto copy = std::make_unique_for_overwrite<char[]>(bytes.size() + 1);
        if (!bytes.empty())
            std::memcpy(copy.get(), bytes.data(), bytes.size());
        copy[bytes.size()] = 0;
        FfiCell made = cell(TEVO_FFI_POINTER);
        // The address is taken before the move empties `copy`. When `kept` grows it moves the
        // owning pointers, not the arrays, so addresses in earlier cells stay valid.
        made.value.pointer = copy.get();
        kept.push_back(std::move(copy));
        return made;
    }
    }
    return cell(TEVO_FFI_POINTER);
}

Result<Value> convert_result(const ClibDescriptor& descriptor, const FfiCell& result,
                             std::span<const Value> arguments, size_t limit) {
    switch (descriptor.type) {
    case CType::null: return Value();
    case CType::boolean: return Value::boolean(result.value.u8 != 0);
    case CType::integer:
        // A double holds every integer only up to 2^53; past that the result is rounded, as
        // 9007199254740993 becomes 9007199254740992.
        return Value::number(descriptor.is_signed ? static_cast<double>(result.value.s64)
                                                  : static_cast<double>(result.value.u64));
    case CType::floating: return Value::number(result.value.f64);
    case CType::binary: {
        const char* data = static_cast<const char*>(result.value.pointer);
        // A null address becomes Null before a length is sought, so strnlen is not handed one.
        if (!data)
            return Value();
        uint64_t length = TRY(binary_length(descriptor, data, arguments, limit));
        // Also keeps the cast below from cutting the length, since `limit` is itself a size_t.
        if (length > limit)
            return TevoCoreError::runtime("binary return length is too large");
        return Value::binary(std::string_view(data, static_cast<size_t>(length)));
    }
    }
    return Value();
}

} // namespace tevo::stdlib::clib
