#pragma once

// Code records: functions, classes and traits written as source text, with
// the constant scalars they read from outside (captures) and the other
// functions, classes and traits they name (dependencies, written as code
// records of their own). Each writer gives the code id of the record,
// writing it on the first meeting; `preferred` is the name by which
// depending code refers to the value.

#include "common/result.h"
#include "runtime/stdlib/marshal/dump_state.h"
#include "runtime/stdlib/sdk/code_runtime.h"

#include <optional>
#include <string>
#include <string_view>

namespace tevo {
struct FunctionValue;
}

namespace tevo::stdlib::marshal {

Result<uint32_t> encode_function_code(CodeRuntime& runtime, const Value& function, DumpState& state,
                                      std::optional<std::string_view> preferred = std::nullopt);
Result<uint32_t> encode_class_code(CodeRuntime& runtime, const Value& klass, DumpState& state,
                                   std::optional<std::string_view> preferred = std::nullopt);
Result<uint32_t> encode_trait_code(CodeRuntime& runtime, const Value& trait, DumpState& state,
                                   std::optional<std::string_view> preferred = std::nullopt);

// An anonymous function expression that evaluates to a function like this
// one: `async function (params) -> Type { body }`.
std::string render_function_value(const FunctionValue& function);
std::string render_parameter(const ast::Parameter& parameter);

// The number form every marshalled Number takes: an integer when it is one
// (and not -0.0) within ±(2^53 - 1), else a binary64 float; NaN and the
// infinities fail with "Number value is not finite".
Result<CborValue> encode_number(double number);
// The same, encoded straight onto `out`.
Result<void> write_number(double number, std::string& out);

} // namespace tevo::stdlib::marshal
