#pragma once

// How a script describes a C function's parameters and result, and the
// normalised form bound with the function: normalised once, when the
// function is bound, so that a call only converts its arguments.

#include "common/result.h"
#include "runtime/value/value.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tevo::stdlib::clib {

enum class CType : uint8_t { null, boolean, integer, floating, binary };

// Every width is 64 bits, but bool's one byte.
struct ClibDescriptor {
    CType type = CType::null;
    bool is_signed = true;
    // binary: a zero byte ends the data (a NUL is appended to an argument,
    // a result is read up to the first one).
    bool terminated = false;
    // binary parameters: Null is passed as a null address.
    bool nullable = false;
    // binary results: the length in bytes, or the position of the call
    // argument that holds it.
    std::optional<uint64_t> length;
    std::optional<uint64_t> length_arg;
    // binary results: the library's function that releases the memory.
    std::optional<std::string> free;
};

// The params value of `func`: an Array of descriptors.
Result<std::vector<ClibDescriptor>> normalize_params(const Value& params);
// One descriptor, a type name or a Dict; `label` ("parameter 0",
// "return") begins every message.
Result<ClibDescriptor> normalize_descriptor(const Value& descriptor, std::string_view label);

// A Dict entry read as a number or a flag; nothing when it is absent or
// reads as neither.
std::optional<double> map_number(const Value& dict, std::string_view key);
std::optional<bool> map_bool(const Value& dict, std::string_view key);

// The shim's type codes of a descriptor.
uint32_t parameter_code(const ClibDescriptor& descriptor);
uint32_t return_code(const ClibDescriptor& descriptor);

// A number truncated toward zero into 64 bits, saturating at the bounds;
// NaN gives 0.
uint64_t saturating_unsigned(double number);
int64_t saturating_signed(double number);

} // namespace tevo::stdlib::clib
