#include "runtime/stdlib/bignum/bignum_object.h"

#include "common/number_text.h"
#include "common/white_space.h"
#include "runtime/object/object.h"
#include "runtime/stdlib/sdk/native_object.h"
#include "runtime/value/records.h"

#include <charconv>
#include <cmath>

namespace tevo::stdlib::bignum {

namespace {

const Symbol kValueField = Symbol::intern("value");
const Symbol kTextField = Symbol::intern("text");
const Symbol kIsIntField = Symbol::intern("is_int");

const SharedDecimal& zero() {
    static const SharedDecimal value = std::make_shared<const Decimal>();
    return value;
}

// A state text read as a decimal: zero when it does not read. The texts
// of the BigNums made here carry their decimal.
Result<SharedDecimal> read_value_text(const Value& text) {
    if (const SharedDecimal* known = decimal_behind(text))
        return *known;
    std::optional<Decimal> parsed = TRY(read_decimal(text.text()));
    return parsed ? std::make_shared<const Decimal>(std::move(*parsed)) : zero();
}

// A `value` entry or field: decimal text, or a Number taken exactly;
// anything else, and NaN or an infinity, is zero.
Result<SharedDecimal> read_value_entry(const Value* entry) {
    if (!entry)
        return zero();
    if (entry->is_string())
        return read_value_text(*entry);
    if (entry->is_number())
        if (std::optional<Decimal> exact = exact_decimal_of(entry->as_number()))
            return std::make_shared<const Decimal>(std::move(*exact));
    return zero();
}

// The shortest text that reads back to the number, without an exponent.
std::string plain_number_text(double number) {
    if (!std::isfinite(number))
        return number_text(number);
    char buffer[400];
    auto [end, error] =
        std::to_chars(buffer, buffer + sizeof buffer, number, std::chars_format::fixed);
    return std::string(buffer, end);
}

} // namespace

Result<Value> make_bignum(Decimal value, bool is_int) {
    static const NativeClassShape shape(
        "BigNum", {{"value", "Number"}, {"text", "String"}, {"is_int", "Boolean"}});
    Value text = TRY(canonical_string(std::make_shared<const Decimal>(std::move(value))));
    Value flag = Value::boolean(is_int);
    auto* state = new DictBuffer();
    state->entries.reserve(3);
    state->entries.emplace(kValueField.str(), text);
    state->entries.emplace(kTextField.str(), text);
    state->entries.emplace(kIsIntField.str(), flag);
    NativeFieldTable fields;
    fields.reserve(3);
    fields.emplace_back(kValueField, text);
    fields.emplace_back(kTextField, std::move(text));
    fields.emplace_back(kIsIntField, flag);
    return make_native_object(shape, std::move(fields), make_dict(Kind::Dict, state));
}

Result<Value> make_bignum_auto(Decimal value) {
    bool is_int = value.is_integer();
    return make_bignum(std::move(value), is_int);
}

Result<BigNumState> read_state(const Value& state) {
    if (!state.is(Kind::Dict))
        return TevoCoreError::runtime("BigNum internal state missing");
    const auto& entries = dict_buffer(state).entries;
    auto entry = [&](Symbol name) -> const Value* {
        auto found = entries.find(name.str());
        return found == entries.end() ? nullptr : &found->second;
    };
    BigNumState result;
    result.value = TRY(read_value_entry(entry(kValueField)));
    if (const Value* text = entry(kTextField))
        result.text = *text;
    const Value* flag = entry(kIsIntField);
    result.is_int = flag && flag->is(Kind::Boolean) && flag->as_boolean();
    return result;
}

Result<Value> state_text(const BigNumState& state) {
    switch (state.text.kind()) {
    case Kind::String: return state.text;
    case Kind::Number: return Value::string(plain_number_text(state.text.as_number()));
    case Kind::Null: return canonical_string(state.value);
    default: return Value::string(state.text.render());
    }
}

Result<SharedDecimal> coerce_other(NativeRuntime& runtime, const Value& other) {
    Value plain = TRY(runtime.normalize_value(other));
    if (plain.is(Kind::Object)) {
        auto* object = plain.as<ObjectValue>();
        if (object->klass && object->klass->name == "BigNum")
            return read_value_entry(object->find_field(kValueField));
    }
    double number = TRY(plain.to_number());
    std::optional<Decimal> exact = exact_decimal_of(number);
    if (!exact)
        return TevoCoreError::runtime("cannot represent Number as BigNum");
    return std::make_shared<const Decimal>(std::move(*exact));
}

Result<SharedDecimal> first_operand(NativeRuntime& runtime, const Positional& arguments) {
    if (arguments.empty())
        return zero();
    return coerce_other(runtime, arguments[0]);
}

std::string_view trim_decimal(std::string_view text) {
    text = trim_white_space(text);
    if (text.find('.') == std::string_view::npos)
        return text;
    while (!text.empty() && text.back() == '0')
        text.remove_suffix(1);
    while (!text.empty() && text.back() == '.')
        text.remove_suffix(1);
    return text;
}

} // namespace tevo::stdlib::bignum
