// Shifts and bitwise operators, on Numbers through their integer view and
// on BinaryStrings byte by byte. Shifts of Numbers never wrap: 1 << 70 is
// 2^70.

#include "runtime/eval/binary_operators.h"
#include "runtime/value/integer_view.h"

#include <algorithm>
#include <cmath>
#include <fmt/format.h>

namespace tevo {

namespace {

// Shifts the whole byte string as one big-endian bit string, shifting in
// zero bits.
std::string shift_bytes(std::string_view bytes, uint64_t count, bool left) {
    const size_t n = bytes.size();
    std::string out(n, '\0');
    const uint64_t whole = count / 8;
    // Every bit is shifted out, so the zeroed string is the answer. This also covers empty input,
    // and makes the cast below lossless because `whole` is now less than `n`.
    if (whole >= n)
        return out;
    const size_t q = static_cast<size_t>(whole);
    const unsigned s = static_cast<unsigned>(count % 8);
    // Reading past the end gives 0, which supplies the zero bits that a left shift brings in.
    auto byte_at = [&](size_t i) -> unsigned {
        return i < n ? static_cast<unsigned char>(bytes[i]) : 0u;
    };
    for (size_t i = 0; i < n; ++i) {
        unsigned pair;
        if (left) {
            // Each output byte comes from two neighbouring input bytes. Shifting 12 34 (hex) left
            // by 4: the first pair is 1234, shifted 12340, whose middle byte is 23; the second is
            // 3400, giving 40. The result is 23 40.
            pair = (byte_at(i + q) << 8 | byte_at(i + q + 1)) << s;
            out[i] = static_cast<char>((pair >> 8) & 0xFF);
        } else if (i >= q) {
            // Bytes before `q` keep their initial zero, and the byte at `q` has no left neighbour,
            // so its high half is 0. Shifting 12 34 (hex) right by 4 gives 01 23.
            unsigned high = i >= q + 1 ? byte_at(i - q - 1) : 0u;
            pair = (high << 8 | byte_at(i - q)) >> s;
            out[i] = static_cast<char>(pair & 0xFF);
        }
    }
    return out;
}

} // namespace

TevoCoreError runtime::shift_count_refused() {
    return TevoCoreError::thrown("shift count must be a non-negative integer");
}

// The count is converted and checked before the left operand, so its error comes first. The left
// operand alone picks the mode: a BinaryString keeps its length, while anything else is converted
// to a number and loses its fraction toward zero, -2.7 becoming -2.
Result<Value> EvalRuntime::eval_shift(BinaryOp op, const Value& left, const Value& right) {
    double count = TRY(runtime::shift_count(TRY(value_to_number(right))));
    if (left.is(Kind::BinaryString))
        return Value::binary(
            shift_bytes(left.text(), runtime::uint64_view(count), op == BinaryOp::ShiftLeft));
    return Value::number(shift_number(op, std::trunc(TRY(value_to_number(left))), count));
}

// Works on bytes only when both operands are BinaryStrings; a mixed pair goes through number
// conversion, left operand first.
Result<Value> EvalRuntime::eval_bitwise(BinaryOp op, const Value& left, const Value& right) {
    if (left.is(Kind::BinaryString) && right.is(Kind::BinaryString)) {
        std::string_view a = left.text();
        std::string_view b = right.text();
        if (a.size() != b.size())
            return TevoCoreError::thrown("BinaryString bitwise operands must be equal length");
        std::string out(a.size(), '\0');
        for (size_t i = 0; i < a.size(); ++i) {
            unsigned x = static_cast<unsigned char>(a[i]);
            unsigned y = static_cast<unsigned char>(b[i]);
            // Any operator other than BitAnd and BitOr is taken as exclusive or, so callers must
            // pass only the three. For bytes 0C and 0A the results are 08, 0E and 06.
            out[i] = static_cast<char>(op == BinaryOp::BitAnd  ? x & y
                                       : op == BinaryOp::BitOr ? x | y
                                                               : x ^ y);
        }
        return Value::binary(std::move(out));
    }
    double x = TRY(value_to_number(left));
    return Value::number(runtime::bitwise_number(op, x, TRY(value_to_number(right))));
}

} // namespace tevo
