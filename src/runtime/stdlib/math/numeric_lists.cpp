// Math.sum, Math.min and Math.max over a list of Numbers: the elements of
// a lone Array, Set or Bag, the values of a lone PairList, or else the
// arguments themselves.

#include "runtime/stdlib/math/math_library.h"

#include <cmath>
#include <fmt/format.h>

namespace tevo::stdlib::math {

namespace {

// The values to collect, copied out: converting one may run a script's
// `to_Number`, which may change the collection.
std::vector<Value> values_to_collect(const Positional& arguments) {
    if (arguments.size() == 1) {
        const Value& only = arguments[0];
        switch (only.kind()) {
        case Kind::Array:
        case Kind::Set:
        case Kind::Bag: return array_items(only).to_vector();
        case Kind::PairList: {
            std::vector<Value> values;
            for (const auto& [key, value] : pair_list_items(only))
                values.push_back(value);
            return values;
        }
        default: break;
        }
    }
    return arguments;
}

Result<std::vector<double>> math_numeric_arguments(NativeRuntime& runtime,
                                                   const Positional& arguments) {
    std::vector<Value> values = values_to_collect(arguments);
    std::vector<double> numbers;
    numbers.reserve(values.size());
    for (const Value& value : values)
        numbers.push_back(TRY(runtime.value_to_number(value)));
    return numbers;
}

// A NaN so far gives way to the next value; of equal values the earlier
// stays.
template <bool Larger>
Result<Value> extreme(NativeCall& call, std::string_view name) {
    std::vector<double> numbers = TRY(math_numeric_arguments(call.runtime, call.positional()));
    if (numbers.empty())
        return TevoCoreError::runtime(fmt::format("Math.{} requires at least one value", name));
    double result = numbers[0];
    for (size_t i = 1; i < numbers.size(); ++i) {
        double next = numbers[i];
        if (std::isnan(result) || (Larger ? next > result : next < result))
            result = next;
    }
    return Value::number(result);
}

} // namespace

Result<Value> sum(NativeCall& call) {
    std::vector<double> numbers = TRY(math_numeric_arguments(call.runtime, call.positional()));
    double total = -0.0;
    for (double number : numbers)
        total += number;
    return Value::number(total);
}

Result<Value> max(NativeCall& call) {
    return extreme<true>(call, "max");
}

Result<Value> min(NativeCall& call) {
    return extreme<false>(call, "min");
}

} // namespace tevo::stdlib::math
