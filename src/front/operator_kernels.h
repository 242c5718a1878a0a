#pragma once

// The pure kernels of the operators: what an operation computes once its
// operands are plain numbers, truths or texts. Both evaluators compute
// through them and constant folding does too, so a folded expression and
// an evaluated one cannot disagree.

#include "front/operator_facts.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string_view>

namespace tevo {

// The remainder with the dividend's sign, as fmod gives it; operands that
// are small integers take the much cheaper integer division.
inline double remainder_of(double dividend, double divisor) {
    constexpr double kExact = 9007199254740992.0; // 2^53
    if (dividend >= -kExact && dividend <= kExact && divisor >= -kExact && divisor <= kExact) {
        auto n = static_cast<int64_t>(dividend);
        auto d = static_cast<int64_t>(divisor);
        if (static_cast<double>(n) == dividend && static_cast<double>(d) == divisor && d != 0 &&
            n != 0) {
            int64_t rest = n % d;
            return rest == 0 && n < 0 ? -0.0 : static_cast<double>(rest);
        }
    }
    return std::fmod(dividend, divisor);
}

// OperatorKernel::Arithmetic.
inline double arithmetic_number(BinaryOp op, double left, double right) {
    switch (op) {
    case BinaryOp::Add: return left + right;
    case BinaryOp::Subtract: return left - right;
    case BinaryOp::Multiply: return left * right;
    case BinaryOp::Divide: return left / right;
    case BinaryOp::Power: return std::pow(left, right);
    case BinaryOp::Modulo: return remainder_of(left, right);
    default: return 0;
    }
}

// OperatorKernel::NumericOrder.
inline bool numeric_order_holds(BinaryOp op, double left, double right) {
    switch (op) {
    case BinaryOp::Less: return left < right;
    case BinaryOp::Greater: return left > right;
    case BinaryOp::LessEqual: return left <= right;
    case BinaryOp::GreaterEqual: return left >= right;
    default: return false;
    }
}

// OperatorKernel::NumericEquality, once both operands are numbers.
inline bool numeric_equality_holds(BinaryOp op, double left, double right) {
    return op == BinaryOp::NumericEqual ? left == right : left != right;
}

// OperatorKernel::StrictEquality, from whether the operands are strictly equal.
inline bool strict_equality_holds(BinaryOp op, bool equal) {
    return op == BinaryOp::StrictEqual ? equal : !equal;
}

// The text comparisons that lower-case both sides first.
inline bool lower_cases_first(BinaryOp op) {
    switch (op) {
    case BinaryOp::TextEqualFold:
    case BinaryOp::TextNotEqualFold:
    case BinaryOp::TextGreaterFold:
    case BinaryOp::TextGreaterEqualFold:
    case BinaryOp::TextLessFold:
    case BinaryOp::TextLessEqualFold:
    case BinaryOp::TextCompareFold: return true;
    default: return false;
    }
}

// Whether two texts are the same, by their lengths and first bytes before
// the rest: a walk compares single characters with one-character literals.
inline bool same_text(std::string_view left, std::string_view right) {
    return left.size() == right.size() &&
           (left.empty() ||
            (left[0] == right[0] && (left.size() == 1 || left.substr(1) == right.substr(1))));
}

// OperatorKernel::TextOrder, from the texts (already lower-cased where the
// operation asks it) compared by their bytes, unsigned. Texts whose first
// bytes differ are ordered by those.
inline bool text_order_holds(BinaryOp op, std::string_view left, std::string_view right) {
    switch (op) {
    case BinaryOp::TextEqual:
    case BinaryOp::TextEqualFold: return same_text(left, right);
    case BinaryOp::TextNotEqual:
    case BinaryOp::TextNotEqualFold: return !same_text(left, right);
    default: break;
    }
    const bool first_bytes_differ = !left.empty() && !right.empty() && left[0] != right[0];
    int order = first_bytes_differ
                    ? static_cast<unsigned char>(left[0]) - static_cast<unsigned char>(right[0])
                    : left.compare(right);
    switch (op) {
    case BinaryOp::TextGreater:
    case BinaryOp::TextGreaterFold: return order > 0;
    case BinaryOp::TextGreaterEqual:
    case BinaryOp::TextGreaterEqualFold: return order >= 0;
    case BinaryOp::TextLess:
    case BinaryOp::TextLessFold: return order < 0;
    case BinaryOp::TextLessEqual:
    case BinaryOp::TextLessEqualFold: return order <= 0;
    default: return false;
    }
}

// OperatorKernel::Logical, first step: the answer of a word that short-
// circuits when its left operand's truth already decides it.
inline std::optional<bool> decided_by_left(BinaryOp op, bool left) {
    switch (op) {
    case BinaryOp::And: return left ? std::nullopt : std::optional<bool>(false);
    case BinaryOp::Or: return left ? std::optional<bool>(true) : std::nullopt;
    case BinaryOp::Nor: return left ? std::optional<bool>(false) : std::nullopt;
    case BinaryOp::OnlyIf: return left ? std::nullopt : std::optional<bool>(true);
    case BinaryOp::ButNot: return left ? std::nullopt : std::optional<bool>(false);
    default: return std::nullopt;
    }
}

// OperatorKernel::Logical: the truth of a logical word from both truths.
inline bool logical_truth(BinaryOp op, bool left, bool right) {
    switch (op) {
    case BinaryOp::And: return left && right;
    case BinaryOp::Or: return left || right;
    case BinaryOp::Xor: return left != right;
    case BinaryOp::Xnor: return left == right;
    case BinaryOp::Nand: return !(left && right);
    case BinaryOp::Nor: return !(left || right);
    case BinaryOp::OnlyIf: return !left || right;
    case BinaryOp::ButNot: return left && !right;
    default: return false;
    }
}

// OperatorKernel::ThreeWay.
inline double three_way_number(double left, double right) {
    return left < right ? -1 : left > right ? 1 : 0;
}

// OperatorKernel::Bitwise, on the integer views of two numbers.
inline int64_t bitwise_integer(BinaryOp op, int64_t left, int64_t right) {
    switch (op) {
    case BinaryOp::BitAnd: return left & right;
    case BinaryOp::BitOr: return left | right;
    default: return left ^ right;
    }
}

// OperatorKernel::Shift of a whole number by a whole, non-negative count of
// bits, rounding a right shift toward minus infinity. Shifts of numbers
// never wrap: 1 << 70 is 2^70.
inline double shift_number(BinaryOp op, double x, double count) {
    // A whole number below 2^53 that stays below 2^62 is shifted as an
    // integer, exactly as the scaling below gives it (which keeps a zero's
    // sign).
    constexpr double kExact = 9007199254740992.0; // 2^53
    if (x != 0 && x > -kExact && x < kExact && count < 62) {
        auto n = static_cast<int64_t>(x);
        auto by = static_cast<int>(count);
        if (op == BinaryOp::ShiftRight)
            return static_cast<double>(n >> by);
        uint64_t magnitude = n < 0 ? static_cast<uint64_t>(-n) : static_cast<uint64_t>(n);
        if (magnitude < (uint64_t{1} << (62 - by)))
            return static_cast<double>(n * (int64_t{1} << by));
    }
    // Beyond this the result is already 0, -1 or infinite.
    const int bits = static_cast<int>(std::min(count, 4096.0));
    if (op == BinaryOp::ShiftLeft)
        return std::ldexp(x, bits);
    double shifted = std::floor(std::ldexp(x, -bits));
    // A negative value shifted below the smallest subnormal underflows to
    // -0; arithmetically it is -1.
    if (shifted == 0 && x < 0)
        return -1;
    return shifted;
}

// OperatorKernel::NumberFunction.
inline double number_function(UnaryOp op, double x) {
    switch (op) {
    case UnaryOp::Plus: return x;
    case UnaryOp::Negate: return -x;
    case UnaryOp::Sqrt: return std::sqrt(x);
    case UnaryOp::Abs: return std::fabs(x);
    case UnaryOp::Int: return std::trunc(x);
    case UnaryOp::Ceil: return std::ceil(x);
    case UnaryOp::Floor: return std::floor(x);
    case UnaryOp::Round: return std::round(x); // halves away from zero
    default: return x;
    }
}

} // namespace tevo
