// The methods of BigNum objects. Each reads the object's state from its
// base Dict first; none checks its argument count: an operand is the
// first argument, zero without one, and what follows is ignored. A name
// not listed here falls through to the base Dict.

#include "runtime/stdlib/bignum/bignum_library.h"
#include "runtime/stdlib/bignum/bignum_object.h"

#include <cmath>

namespace tevo::stdlib::bignum {

namespace {

using Method = Result<Value> (*)(NativeRuntime& runtime, const BigNumState& state,
                                 Positional& arguments);

// The state is read where its Result holds it: every call reads one, and
// a move out of the Result is not free.
template <Method M>
Result<Value> with_state(NativeCall& call) {
    Result<BigNumState> state = read_state(call);
    if (state.is_error())
        return state.release_error();
    return M(call.runtime, state.value(), call.positional());
}

// ---- Comparisons ----

enum class Relation { Equal, NotEqual, Less, LessOrEqual, Greater, GreaterOrEqual };

template <Relation R>
Result<Value> relation(NativeRuntime& runtime, const BigNumState& state, Positional& arguments) {
    ReadDecimal other = TRY(first_operand(runtime, arguments));
    int order = compare(*state.value, *other);
    switch (R) {
    case Relation::Equal: return Value::boolean(order == 0);
    case Relation::NotEqual: return Value::boolean(order != 0);
    case Relation::Less: return Value::boolean(order < 0);
    case Relation::LessOrEqual: return Value::boolean(order <= 0);
    case Relation::Greater: return Value::boolean(order > 0);
    case Relation::GreaterOrEqual: return Value::boolean(order >= 0);
    }
    return Value();
}

Result<Value> bcmp(NativeRuntime& runtime, const BigNumState& state, Positional& arguments) {
    ReadDecimal other = TRY(first_operand(runtime, arguments));
    return Value::number(compare(*state.value, *other));
}

// ---- Exact arithmetic ----

using Operation = Result<Decimal> (*)(const Decimal& left, const Decimal& right);

Result<Decimal> checked_divide(const Decimal& dividend, const Decimal& divisor) {
    if (divisor.is_zero())
        return TevoCoreError::runtime("BigNum division by zero");
    return divide(dividend, divisor, 100);
}

Result<Decimal> checked_remainder(const Decimal& dividend, const Decimal& divisor) {
    if (divisor.is_zero())
        return TevoCoreError::runtime("BigNum division by zero");
    return remainder(dividend, divisor);
}

// Every exact result says by itself whether it is an integer. The operand
// and the result stay in their Results, as the state does.
template <Operation Op>
Result<Value> exact(NativeRuntime& runtime, const BigNumState& state, Positional& arguments) {
    Result<ReadDecimal> other = first_operand(runtime, arguments);
    if (other.is_error())
        return other.release_error();
    Result<Decimal> result = Op(*state.value, *other.value());
    if (result.is_error())
        return result.release_error();
    return make_bignum_auto(runtime, std::move(result.value()));
}

Result<Value> babs(NativeRuntime& runtime, const BigNumState& state, Positional&) {
    return make_bignum(runtime, state.value->magnitude(), state.is_int);
}

Result<Value> bneg(NativeRuntime& runtime, const BigNumState& state, Positional&) {
    return make_bignum(runtime, state.value->negated(), state.is_int);
}

// ---- Through a 64-bit float ----

// The float's exact value; NaN and the infinities have none.
Result<Value> float_result(NativeRuntime& runtime, double result) {
    std::optional<Decimal> exact_value = exact_decimal_of(result);
    if (!exact_value)
        return TevoCoreError::runtime("cannot represent Number as BigNum");
    return make_bignum_auto(runtime, std::move(*exact_value));
}

double inverse(double x) {
    return 1 / x;
}
double sine(double x) {
    return std::sin(x);
}
double cosine(double x) {
    return std::cos(x);
}
double tangent(double x) {
    return std::tan(x);
}
double square_root(double x) {
    return std::sqrt(x);
}
double rounded(double x) {
    return std::round(x);
}
double floored(double x) {
    return std::floor(x);
}
double ceiled(double x) {
    return std::ceil(x);
}

template <double (*F)(double)>
Result<Value> through_float(NativeRuntime& runtime, const BigNumState& state, Positional&) {
    return float_result(runtime, F(nearest_double(*state.value)));
}

// An integer's text: an optional sign and decimal digits only.
bool is_integer_text(std::string_view text) {
    if (text.starts_with('+') || text.starts_with('-'))
        text.remove_prefix(1);
    return !text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos;
}

// The integer the state's text reads as, when it is an integer's text.
Result<std::optional<Decimal>> integer_of_text(const BigNumState& state) {
    // A text this module made, or has yet to write, is its decimal's
    // canonical text, which is an integer's exactly when the decimal is
    // an integer.
    if (state.text.is_null())
        return state.value->is_integer() ? std::optional<Decimal>(*state.value) : std::nullopt;
    if (const SharedDecimal* known = decimal_behind(state.text))
        return (*known)->is_integer() ? std::optional<Decimal>(**known) : std::nullopt;
    Value text = TRY(state_text(state));
    if (!is_integer_text(text.text()))
        return std::optional<Decimal>();
    return read_decimal(text.text());
}

// Exact for an object flagged as an integer, raised to a whole exponent
// of 64 bits, whose text is an integer's; through floats otherwise.
Result<Value> bpow(NativeRuntime& runtime, const BigNumState& state, Positional& arguments) {
    ReadDecimal exponent = TRY(first_operand(runtime, arguments));
    if (state.is_int && exponent->is_integer() && exponent->sign() >= 0 &&
        mpz_fits_ulong_p(exponent->coefficient())) {
        if (std::optional<Decimal> base = TRY(integer_of_text(state))) {
            uint64_t power = mpz_get_ui(exponent->coefficient());
            return make_bignum(runtime, TRY(integer_power(*base, power)), true);
        }
    }
    return float_result(runtime, std::pow(nearest_double(*state.value), nearest_double(*exponent)));
}

// ---- Conversions ----

Result<Value> is_int(NativeRuntime&, const BigNumState& state, Positional&) {
    return Value::boolean(state.is_int);
}

Result<Value> to_hex(NativeRuntime&, const BigNumState& state, Positional&) {
    return Value::string(integer_part_hex(*state.value));
}

Result<Value> to_dec(NativeRuntime&, const BigNumState& state, Positional&) {
    Value text = TRY(state_text(state));
    std::string_view trimmed = trim_decimal(text.text());
    if (trimmed.size() == text.text().size())
        return text;
    return Value::string(trimmed);
}

Result<Value> to_number(NativeRuntime&, const BigNumState& state, Positional&) {
    return Value::number(nearest_double(*state.value));
}

// Named arguments reach the methods, which ignore them.
constexpr MethodRow method(std::string_view name, NativeEntry entry) {
    return {name, entry, kPassed};
}

} // namespace

constexpr MethodRow kObjectMethods[] = {
    method("beq", with_state<relation<Relation::Equal>>),
    method("bne", with_state<relation<Relation::NotEqual>>),
    method("blt", with_state<relation<Relation::Less>>),
    method("ble", with_state<relation<Relation::LessOrEqual>>),
    method("bgt", with_state<relation<Relation::Greater>>),
    method("bge", with_state<relation<Relation::GreaterOrEqual>>),
    method("bcmp", with_state<bcmp>),
    method("badd", with_state<exact<add>>),
    method("bsub", with_state<exact<subtract>>),
    method("bmul", with_state<exact<multiply>>),
    method("bdiv", with_state<exact<checked_divide>>),
    method("bmod", with_state<exact<checked_remainder>>),
    method("bpow", with_state<bpow>),
    method("babs", with_state<babs>),
    method("bneg", with_state<bneg>),
    method("binv", with_state<through_float<inverse>>),
    method("bsin", with_state<through_float<sine>>),
    method("bcos", with_state<through_float<cosine>>),
    method("btan", with_state<through_float<tangent>>),
    method("bsqrt", with_state<through_float<square_root>>),
    method("bround", with_state<through_float<rounded>>),
    method("bfloor", with_state<through_float<floored>>),
    method("bceil", with_state<through_float<ceiled>>),
    method("is_int", with_state<is_int>),
    method("to_hex", with_state<to_hex>),
    method("to_dec", with_state<to_dec>),
    method("to_String", with_state<to_dec>),
    method("to_Number", with_state<to_number>),
};

} // namespace tevo::stdlib::bignum
