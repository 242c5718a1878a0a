// BigNum.from_dec and BigNum.from_hex. Both read the text form of their
// first argument ("0" without one); further arguments are ignored.

#include "common/white_space.h"
#include "runtime/stdlib/bignum/bignum_library.h"
#include "runtime/stdlib/bignum/bignum_object.h"

#include <fmt/format.h>

namespace tevo::stdlib::bignum {

namespace {

Result<std::string> argument_text(NativeCall& call) {
    if (call.positional().empty())
        return std::string("0");
    return call.runtime.render_value(call.positional()[0]);
}

} // namespace

Result<Value> from_dec(NativeCall& call) {
    std::string text = TRY(argument_text(call));
    std::optional<Decimal> value = TRY(read_decimal(trim_white_space(text)));
    if (!value)
        return TevoCoreError::runtime(fmt::format("invalid decimal number '{}'", text));
    return make_bignum_auto(call.runtime, std::move(*value));
}

// Signs and "0x" prefixes are taken off before the digits are read, as
// many as there are; a "-" first negates.
Result<Value> from_hex(NativeCall& call) {
    std::string text = TRY(argument_text(call));
    std::string_view rest = trim_white_space(text);
    bool negative = rest.starts_with('-');
    while (rest.starts_with('+') || rest.starts_with('-'))
        rest.remove_prefix(1);
    while (rest.starts_with("0x"))
        rest.remove_prefix(2);
    while (rest.starts_with("0X"))
        rest.remove_prefix(2);
    std::optional<Decimal> value = TRY(read_hex_integer(rest));
    if (!value)
        return TevoCoreError::runtime(fmt::format("invalid hexadecimal number '{}'", text));
    return make_bignum(call.runtime, negative ? value->negated() : std::move(*value), true);
}

} // namespace tevo::stdlib::bignum
