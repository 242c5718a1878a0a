#include "runtime/stdlib/bignum/bignum_object.h"

#include "common/number_text.h"
#include "common/white_space.h"
#include "runtime/object/object.h"
#include "runtime/stdlib/bignum/bignum_record.h"
#include "runtime/stdlib/bignum/state_names.h"
#include "runtime/value/records.h"

#include <charconv>
#include <cmath>

namespace tevo::stdlib::bignum {

namespace {

ReadDecimal zero() {
    static const Decimal value;
    return ReadDecimal(value);
}

// A state text read as a decimal: zero when it does not read. The texts
// of the BigNums made here carry their decimal.
Result<ReadDecimal> read_value_text(const Value& text) {
    if (const SharedDecimal* known = decimal_behind(text))
        return ReadDecimal(text, **known);
    std::optional<Decimal> parsed = TRY(read_decimal(text.text()));
    return parsed ? ReadDecimal(std::move(*parsed)) : zero();
}

// A `value` entry or field: decimal text, or a Number taken exactly;
// anything else, and NaN or an infinity, is zero.
Result<ReadDecimal> read_value_entry(const Value* entry) {
    if (!entry)
        return zero();
    if (entry->is_string())
        return read_value_text(*entry);
    if (entry->is_number())
        if (std::optional<Decimal> exact = exact_decimal_of(entry->as_number()))
            return ReadDecimal(std::move(*exact));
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

Result<BigNumState> read_state_dict(const Value& state) {
    if (!state.is(Kind::Dict))
        return TevoCoreError::runtime("BigNum internal state missing");
    const auto& entries = dict_buffer(state).entries;
    auto entry = [&](Symbol name) -> const Value* {
        auto found = entries.find(name.str());
        return found == entries.end() ? nullptr : &found->second;
    };
    const StateNames& names = state_names();
    BigNumState result{TRY(read_value_entry(entry(names.value))), Value(), false};
    if (const Value* text = entry(names.text))
        result.text = *text;
    const Value* flag = entry(names.is_int);
    result.is_int = flag && flag->is(Kind::Boolean) && flag->as_boolean();
    return result;
}

} // namespace

namespace {

// Values never leave their runtime, so its BigNums share one class, which
// goes with the runtime.
struct SharedBigNumClass {
    Ref<UserClassValue> klass = BigNumRecord::make_shared_class();
};

} // namespace

Result<Value> make_bignum(NativeRuntime& runtime, Decimal&& value, bool is_int) {
    TRY(check_text_length(value));
    return Value::from(Kind::Object, Ref<BigNumRecord>::make(
                                         runtime.library_states().get<SharedBigNumClass>().klass,
                                         std::move(value), is_int));
}

Result<Value> make_bignum_auto(NativeRuntime& runtime, Decimal&& value) {
    bool is_int = value.is_integer();
    return make_bignum(runtime, std::move(value), is_int);
}

Result<BigNumState> read_state(const NativeCall& call) {
    // Its text, until written, is its value's canonical text: as when the
    // entry is missing.
    if (const BigNumRecord* record = BigNumRecord::unmade(*call.receiver))
        return BigNumState{ReadDecimal(*call.receiver, record->value()), Value(), record->is_int()};
    return read_state_dict(*call.state);
}

Result<Value> state_text(const BigNumState& state) {
    switch (state.text.kind()) {
    case Kind::String: return state.text;
    case Kind::Number: return Value::string(plain_number_text(state.text.as_number()));
    case Kind::Null: return canonical_string(std::make_shared<const Decimal>(*state.value));
    default: return Value::string(state.text.render());
    }
}

Result<ReadDecimal> coerce_other(NativeRuntime& runtime, const Value& other) {
    // A BigNum is its own plain value, and the arguments hold it.
    if (const BigNumRecord* record = BigNumRecord::unmade(other))
        return ReadDecimal(record->value());
    Value plain = TRY(runtime.normalize_value(other));
    if (const BigNumRecord* record = BigNumRecord::unmade(plain))
        return ReadDecimal(plain, record->value());
    if (plain.is(Kind::Object)) {
        auto* object = plain.as<ObjectValue>();
        if (object->klass && object->klass->name == "BigNum")
            return read_value_entry(object->find_field(state_names().value));
    }
    double number = TRY(plain.to_number());
    std::optional<Decimal> exact = exact_decimal_of(number);
    if (!exact)
        return TevoCoreError::runtime("cannot represent Number as BigNum");
    return ReadDecimal(std::move(*exact));
}

Result<ReadDecimal> first_operand(NativeRuntime& runtime, const Positional& arguments) {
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
