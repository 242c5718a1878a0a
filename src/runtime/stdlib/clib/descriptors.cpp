/*
 * Reads a script's description of a C function into ClibDescriptor structs and maps those to the
 * shim's type codes. normalize_params runs normalize_descriptor on each element, which brings a
 * bare type name into Dict form so that both spellings go through the same lookups. An unknown
 * type or width is an error, while a numeric or flag option that cannot be read counts as absent.
 * The saturating conversions serve this parsing as well as the conversion of call arguments.
 */
#include "runtime/stdlib/clib/descriptors.h"

#include "common/white_space.h"
#include "runtime/stdlib/clib/clib_ffi.h"
#include "runtime/stdlib/sdk/sdk.h"
#include "runtime/value/text_scan.h"

#include <cmath>
#include <fmt/format.h>

namespace tevo::stdlib::clib {

namespace {

// Gives a pointer into the Dict's own table, so it is good only while that Dict lives and stays
// unchanged.
const Value* entry(const Value& dict, std::string_view key) {
    const auto& entries = dict_buffer(dict).entries;
    auto found = entries.find(absl::string_view(key.data(), key.size()));
    return found == entries.end() ? nullptr : &found->second;
}

std::optional<double> number_of(const Value& given) {
    const Value& value = through_cells(given);
    switch (value.kind()) {
    case Kind::Boolean: return value.as_boolean() ? 1.0 : 0.0;
    case Kind::Number: return value.as_number();
    case Kind::String: {
        double number = 0;
        // The text must read as a float once trimmed: " 64 " gives 64, "wide" gives nothing.
        if (reads_as_float(trim_white_space(value.text()), &number))
            return number;
        return std::nullopt;
    }
    default: return std::nullopt;
    }
}

std::optional<bool> flag_of(const Value& given) {
    const Value& value = through_cells(given);
    switch (value.kind()) {
    case Kind::Boolean: return value.as_boolean();
    case Kind::Number: return value.as_number() != 0;
    // A String is judged by being non-empty, not by what it says.
    case Kind::String: return !value.text().empty();
    default: return std::nullopt;
    }
}

std::optional<CType> type_named(std::string_view name) {
    if (name == "null")
        return CType::null;
    if (name == "bool")
        return CType::boolean;
    if (name == "int")
        return CType::integer;
    if (name == "float")
        return CType::floating;
    if (name == "binary")
        return CType::binary;
    return std::nullopt;
}

std::optional<uint64_t> count_entry(const Value& dict, std::string_view key) {
    std::optional<double> number = map_number(dict, key);
    if (!number)
        return std::nullopt;
    // Counts are cut to whole numbers, so 16.7 gives 16; negative ones become 0.
    return saturating_unsigned(*number);
}

} // namespace

uint64_t saturating_unsigned(double number) {
    // Negated so that NaN, which fails the comparison, ends here instead of reaching the cast.
    if (!(number > 0))
        return 0;
    // The bound is 2^64 because UINT64_MAX has no exact double. Casting a double this large would
    // be undefined behaviour, so it is clamped first.
    if (number >= 18446744073709551616.0)
        return UINT64_MAX;
    return static_cast<uint64_t>(number);
}

int64_t saturating_signed(double number) {
    if (std::isnan(number))
        return 0;
    if (number >= 9223372036854775808.0)
        return INT64_MAX;
    // Strictly less, because -2^63 itself fits an int64_t, whereas +2^63 in the test above is
    // already one too many.
    if (number < -9223372036854775808.0)
        return INT64_MIN;
    return static_cast<int64_t>(number);
}

std::optional<double> map_number(const Value& dict, std::string_view key) {
    const Value* value = entry(dict, key);
    return value ? number_of(*value) : std::nullopt;
}

std::optional<bool> map_bool(const Value& dict, std::string_view key) {
    const Value* value = entry(dict, key);
    return value ? flag_of(*value) : std::nullopt;
}

Result<ClibDescriptor> normalize_descriptor(const Value& given, std::string_view label) {
    const Value& value = through_cells(given);
    // Holds the table for the rest of the function, as the pointers that `entry` returns lead into
    // it. The String "int" is handled as the Dict {type: "int"}.
    Value dict;
    if (value.is(Kind::String)) {
        auto* buffer = new DictBuffer();
        buffer->entries.emplace("type", value);
        dict = make_dict(Kind::Dict, buffer);
    } else if (value.is(Kind::Dict)) {
        dict = value;
    } else {
        return TevoCoreError::runtime(
            fmt::format("{} descriptor must be String or Dict, got {}", label, value.type_name()));
    }

    const Value* type_entry = entry(dict, "type");
    std::string name = type_entry ? type_entry->render() : std::string();
    // Folds ASCII letters only, so "INT" and "Int" both select int. A Dict without a type leaves
    // the name empty, which type_named does not know, and so fails below.
    for (char& c : name)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    std::optional<CType> type = type_named(name);
    if (!type)
        return TevoCoreError::runtime(
            fmt::format("{} descriptor has unsupported type '{}'", label, name));

    ClibDescriptor descriptor;
    descriptor.type = *type;
    if (*type == CType::integer || *type == CType::floating) {
        std::optional<double> bits = map_number(dict, "bits");
        // Compared after truncation: 64.5 passes, while 32 and NaN are refused. The other types
        // ignore `bits`.
        if (bits && std::trunc(*bits) != 64)
            return TevoCoreError::runtime(fmt::format("{} {} descriptor only supports bits=64",
                                                      label,
                                                      *type == CType::integer ? "int" : "float"));
    }
    descriptor.is_signed = map_bool(dict, "signed").value_or(true);
    const Value* terminated_by = entry(dict, "terminated_by");
    // Only the exact String "nul" turns this on; unlike the type name, its case matters.
    descriptor.terminated =
        terminated_by && terminated_by->is(Kind::String) && terminated_by->text() == "nul";
    descriptor.nullable = map_bool(dict, "nullable").value_or(false);
    descriptor.length = count_entry(dict, "length");
    descriptor.length_arg = count_entry(dict, "length_arg");
    if (const Value* free = entry(dict, "free"))
        descriptor.free = free->render();
    return descriptor;
}

Result<std::vector<ClibDescriptor>> normalize_params(const Value& given) {
    const Value& params = through_cells(given);
    if (!params.is(Kind::Array))
        return TevoCoreError::runtime("params descriptor must be Array");
    const ArrayItems& items = array_items(params);
    std::vector<ClibDescriptor> descriptors;
    descriptors.reserve(items.size());
    // The first bad descriptor ends the loop with its error. Labels count from 0, so the third
    // element is "parameter 2".
    for (size_t i = 0; i < items.size(); ++i)
        descriptors.push_back(TRY(normalize_descriptor(items[i], fmt::format("parameter {}", i))));
    return descriptors;
}

// Has to agree with the codes prepare_arg puts in its cells. Both go by the type and, for
// integers, by is_signed; a change to one needs the same change in the other.
uint32_t parameter_code(const ClibDescriptor& descriptor) {
    switch (descriptor.type) {
    case CType::null: return TEVO_FFI_POINTER;
    case CType::boolean: return TEVO_FFI_UINT8;
    case CType::integer: return descriptor.is_signed ? TEVO_FFI_SINT64 : TEVO_FFI_UINT64;
    case CType::floating: return TEVO_FFI_DOUBLE;
    case CType::binary: return TEVO_FFI_POINTER;
    }
    return TEVO_FFI_POINTER;
}

uint32_t return_code(const ClibDescriptor& descriptor) {
    // As a result, null stands for a C function returning void; as a parameter it is a null
    // pointer. The other types use one code for both.
    if (descriptor.type == CType::null)
        return TEVO_FFI_VOID;
    return parameter_code(descriptor);
}

} // namespace tevo::stdlib::clib
