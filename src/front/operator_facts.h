#pragma once

#include "front/operators.h"

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string_view>

namespace tevo {

// What each operation is, whatever its spelling: one table that the parser,
// the passes, both evaluators and the renderer read.

// The shared kernel (front/operator_kernels.h) that computes an operation
// once its operands are plain values; None for the operations that need the
// runtime (collections, classes, calls) or their operand as an expression.
enum class OperatorKernel : uint8_t {
    None,
    Arithmetic,      // numbers to a number
    NumericOrder,    // numbers to true or false
    NumericEquality, // "=" and "≠" on numbers
    StrictEquality,  // "≡" and "≢"
    TextOrder,       // "eq" to "lei" on texts
    Concat,          // texts joined
    Logical,         // the truth of the logical words from their operands' truth
    Not,             // the negated truth
    NumberFunction,  // a number to a number (sign, roots, rounding)
    TextCase,        // "uc" and "lc"
    Length,          // the characters of a text
    Bitwise,         // numbers through their integer views to a number; byte strings byte by byte
    Shift,           // a number by a count of bits; a byte string as one bit string
    ThreeWay,        // numbers to -1, 0 or 1
    Divisibility,    // numbers to whether, or by how much, one divides the other
};

// The kind of value an operation yields, as far as the operator alone tells.
enum class OperatorResult : uint8_t {
    Unknown,
    Boolean,
    Number,
    String,
    OperandType, // the type both operands share (the set operators)
};

struct OperatorFacts {
    std::string_view canonical; // the spelling text for a person is written with
    uint8_t arity;
    uint8_t binding_power; // as the parser reads it; kUnaryBindingPower for prefixes
    bool right_associative;
    // The right operand may stay unevaluated once the left one decides.
    bool short_circuits;
    // Constant folding computes it from literal operands through its kernel.
    bool folds;
    OperatorKernel kernel;
    OperatorResult result;
};

inline constexpr uint8_t kUnaryBindingPower = 19;

namespace operator_facts {

using K = OperatorKernel;
using T = OperatorResult;
inline constexpr bool L = false; // left-associative
inline constexpr bool R = true;  // right-associative
inline constexpr bool kShort = true;
inline constexpr bool kFolds = true;

struct BinaryFactsRow {
    BinaryOp op;
    OperatorFacts facts;
};

constexpr OperatorFacts binary(std::string_view canonical, uint8_t power, bool right_associative,
                               bool short_circuits, bool folds, K kernel, T result) {
    return {canonical, 2, power, right_associative, short_circuits, folds, kernel, result};
}

// Every operation once, whichever of its spellings was written.
inline constexpr BinaryFactsRow kBinaryFacts[] = {
    {BinaryOp::Unsupported, binary("", 0, L, false, false, K::None, T::Unknown)},
    {BinaryOp::Add, binary("+", 16, L, false, kFolds, K::Arithmetic, T::Number)},
    {BinaryOp::Subtract, binary("-", 16, L, false, kFolds, K::Arithmetic, T::Number)},
    {BinaryOp::Multiply, binary("×", 17, L, false, kFolds, K::Arithmetic, T::Number)},
    {BinaryOp::Divide, binary("÷", 17, L, false, kFolds, K::Arithmetic, T::Number)},
    {BinaryOp::Power, binary("**", 18, R, false, kFolds, K::Arithmetic, T::Number)},
    {BinaryOp::Modulo, binary("mod", 17, L, false, kFolds, K::Arithmetic, T::Number)},
    {BinaryOp::StrictEqual, binary("≡", 8, L, false, kFolds, K::StrictEquality, T::Boolean)},
    {BinaryOp::StrictNotEqual, binary("≢", 8, L, false, kFolds, K::StrictEquality, T::Boolean)},
    {BinaryOp::NumericNotEqual, binary("≠", 9, L, false, kFolds, K::NumericEquality, T::Boolean)},
    {BinaryOp::NumericEqual, binary("=", 9, L, false, kFolds, K::NumericEquality, T::Boolean)},
    {BinaryOp::Less, binary("<", 9, L, false, kFolds, K::NumericOrder, T::Boolean)},
    {BinaryOp::Greater, binary(">", 9, L, false, kFolds, K::NumericOrder, T::Boolean)},
    {BinaryOp::LessEqual, binary("≤", 9, L, false, kFolds, K::NumericOrder, T::Boolean)},
    {BinaryOp::GreaterEqual, binary("≥", 9, L, false, kFolds, K::NumericOrder, T::Boolean)},
    {BinaryOp::Compare, binary("≶", 9, L, false, false, K::ThreeWay, T::Number)},
    {BinaryOp::TextEqual, binary("eq", 9, L, false, kFolds, K::TextOrder, T::Boolean)},
    {BinaryOp::TextNotEqual, binary("ne", 9, L, false, kFolds, K::TextOrder, T::Boolean)},
    {BinaryOp::TextGreater, binary("gt", 9, L, false, kFolds, K::TextOrder, T::Boolean)},
    {BinaryOp::TextGreaterEqual, binary("ge", 9, L, false, kFolds, K::TextOrder, T::Boolean)},
    {BinaryOp::TextLess, binary("lt", 9, L, false, kFolds, K::TextOrder, T::Boolean)},
    {BinaryOp::TextLessEqual, binary("le", 9, L, false, kFolds, K::TextOrder, T::Boolean)},
    {BinaryOp::TextEqualFold, binary("eqi", 9, L, false, kFolds, K::TextOrder, T::Boolean)},
    {BinaryOp::TextNotEqualFold, binary("nei", 9, L, false, kFolds, K::TextOrder, T::Boolean)},
    {BinaryOp::TextGreaterFold, binary("gti", 9, L, false, kFolds, K::TextOrder, T::Boolean)},
    {BinaryOp::TextGreaterEqualFold, binary("gei", 9, L, false, kFolds, K::TextOrder, T::Boolean)},
    {BinaryOp::TextLessFold, binary("lti", 9, L, false, kFolds, K::TextOrder, T::Boolean)},
    {BinaryOp::TextLessEqualFold, binary("lei", 9, L, false, kFolds, K::TextOrder, T::Boolean)},
    {BinaryOp::TextCompare, binary("cmp", 9, L, false, false, K::None, T::Number)},
    {BinaryOp::TextCompareFold, binary("cmpi", 9, L, false, false, K::None, T::Number)},
    {BinaryOp::Divides, binary("divides", 9, L, false, false, K::Divisibility, T::Boolean)},
    {BinaryOp::NotDivides, binary("∤", 9, L, false, false, K::Divisibility, T::Number)},
    {BinaryOp::Range, binary("...", 14, L, false, false, K::None, T::Unknown)},
    {BinaryOp::ShiftLeft, binary("<<", 13, L, false, false, K::Shift, T::Unknown)},
    {BinaryOp::ShiftRight, binary(">>", 13, L, false, false, K::Shift, T::Unknown)},
    {BinaryOp::BitAnd, binary("&", 12, L, false, false, K::Bitwise, T::Unknown)},
    {BinaryOp::BitOr, binary("|", 10, L, false, false, K::Bitwise, T::Unknown)},
    {BinaryOp::BitXor, binary("^", 11, L, false, false, K::Bitwise, T::Unknown)},
    {BinaryOp::Concat, binary("_", 15, L, false, kFolds, K::Concat, T::String)},
    {BinaryOp::And, binary("⋀", 7, L, kShort, kFolds, K::Logical, T::Boolean)},
    {BinaryOp::AndValue, binary("⋀?", 7, L, kShort, false, K::None, T::Unknown)},
    {BinaryOp::Or, binary("⋁", 4, L, kShort, kFolds, K::Logical, T::Boolean)},
    {BinaryOp::OrValue, binary("⋁?", 4, L, kShort, false, K::None, T::Unknown)},
    {BinaryOp::Xor, binary("⊻", 6, L, false, kFolds, K::Logical, T::Boolean)},
    {BinaryOp::XorValue, binary("⊻?", 6, L, false, false, K::None, T::Unknown)},
    {BinaryOp::Nor, binary("⊽", 6, L, kShort, false, K::Logical, T::Boolean)},
    {BinaryOp::NorValue, binary("⊽?", 6, L, false, false, K::None, T::Unknown)},
    {BinaryOp::Xnor, binary("↔", 6, L, false, false, K::Logical, T::Boolean)},
    {BinaryOp::XnorValue, binary("↔?", 6, L, false, false, K::None, T::Unknown)},
    {BinaryOp::Nand, binary("⊼", 7, L, false, kFolds, K::Logical, T::Boolean)},
    {BinaryOp::NandValue, binary("⊼?", 7, L, false, false, K::None, T::Unknown)},
    {BinaryOp::OnlyIf, binary("⊨", 5, R, kShort, false, K::Logical, T::Boolean)},
    {BinaryOp::OnlyIfValue, binary("⊨?", 5, R, kShort, false, K::None, T::Unknown)},
    {BinaryOp::ButNot, binary("⊭", 7, L, kShort, false, K::Logical, T::Boolean)},
    {BinaryOp::ButNotValue, binary("⊭?", 7, L, kShort, false, K::None, T::Unknown)},
    {BinaryOp::In, binary("∈", 9, L, false, false, K::None, T::Boolean)},
    {BinaryOp::NotIn, binary("∉", 9, L, false, false, K::None, T::Boolean)},
    {BinaryOp::Union, binary("⋃", 14, L, false, false, K::None, T::OperandType)},
    {BinaryOp::Intersection, binary("⋂", 14, L, false, false, K::None, T::OperandType)},
    {BinaryOp::Difference, binary("∖", 14, L, false, false, K::None, T::OperandType)},
    {BinaryOp::SubsetOf, binary("⊂", 9, L, false, false, K::None, T::Boolean)},
    {BinaryOp::SupersetOf, binary("⊃", 9, L, false, false, K::None, T::Boolean)},
    {BinaryOp::EquivalentOf, binary("⊂⊃", 9, L, false, false, K::None, T::Boolean)},
    {BinaryOp::InstanceOf, binary("instanceof", 9, L, false, false, K::None, T::Boolean)},
    {BinaryOp::Does, binary("does", 9, L, false, false, K::None, T::Boolean)},
    {BinaryOp::Can, binary("can", 9, L, false, false, K::None, T::Boolean)},
    {BinaryOp::PipeForward, binary("▷", 2, L, false, false, K::None, T::Unknown)},
    {BinaryOp::PipeBackward, binary("◁", 2, R, false, false, K::None, T::Unknown)},
    {BinaryOp::Default, binary("default", 8, L, false, false, K::None, T::Unknown)},
    {BinaryOp::Match, binary("~", 9, L, false, false, K::None, T::Unknown)},
    {BinaryOp::Path, binary("@", 9, L, false, false, K::None, T::Unknown)},
    {BinaryOp::PathAll, binary("@@", 9, L, false, false, K::None, T::Unknown)},
    {BinaryOp::PathMaybe, binary("@?", 9, L, false, false, K::None, T::Boolean)},
    {BinaryOp::Replacement, binary("->", 9, L, false, false, K::None, T::String)},
};

struct UnaryFactsRow {
    UnaryOp op;
    OperatorFacts facts;
};

constexpr OperatorFacts unary(std::string_view canonical, bool folds, K kernel, T result) {
    return {canonical, 1, kUnaryBindingPower, R, false, folds, kernel, result};
}

inline constexpr UnaryFactsRow kUnaryFacts[] = {
    {UnaryOp::Not, unary("¬", kFolds, K::Not, T::Boolean)},
    {UnaryOp::Plus, unary("+", kFolds, K::NumberFunction, T::Number)},
    {UnaryOp::Negate, unary("-", kFolds, K::NumberFunction, T::Number)},
    {UnaryOp::Complement, unary("~", false, K::None, T::Unknown)},
    {UnaryOp::Sqrt, unary("√", kFolds, K::NumberFunction, T::Number)},
    {UnaryOp::PreIncrement, unary("++", false, K::None, T::Number)},
    {UnaryOp::PreDecrement, unary("--", false, K::None, T::Number)},
    {UnaryOp::Reference, unary("\\", false, K::None, T::Unknown)},
    {UnaryOp::Abs, unary("abs", kFolds, K::NumberFunction, T::Number)},
    {UnaryOp::Int, unary("int", kFolds, K::NumberFunction, T::Number)},
    {UnaryOp::Ceil, unary("ceil", kFolds, K::NumberFunction, T::Number)},
    {UnaryOp::Floor, unary("floor", kFolds, K::NumberFunction, T::Number)},
    {UnaryOp::Round, unary("round", kFolds, K::NumberFunction, T::Number)},
    {UnaryOp::Length, unary("length", kFolds, K::Length, T::Number)},
    {UnaryOp::TypeOf, unary("typeof", false, K::None, T::String)},
    {UnaryOp::Upper, unary("uc", kFolds, K::TextCase, T::String)},
    {UnaryOp::Lower, unary("lc", kFolds, K::TextCase, T::String)},
    {UnaryOp::New, unary("new", false, K::None, T::Unknown)},
    {UnaryOp::Unsupported, unary("", false, K::None, T::Unknown)},
};

// The rows stand in the order of their enumeration, so the operation is
// the row's index.
template <size_t N, typename Row>
constexpr bool in_enum_order(const Row (&rows)[N]) {
    for (size_t i = 0; i < N; ++i)
        if (static_cast<size_t>(rows[i].op) != i)
            return false;
    return true;
}
static_assert(in_enum_order(kBinaryFacts) &&
              std::size(kBinaryFacts) == static_cast<size_t>(BinaryOp::Replacement) + 1);
static_assert(in_enum_order(kUnaryFacts) &&
              std::size(kUnaryFacts) == static_cast<size_t>(UnaryOp::Unsupported) + 1);

} // namespace operator_facts

// Inline, so that dispatching on an operation's kernel costs an evaluator
// one load from the table.
constexpr const OperatorFacts& facts(BinaryOp op) {
    return operator_facts::kBinaryFacts[static_cast<size_t>(op)].facts;
}

constexpr const OperatorFacts& facts(UnaryOp op) {
    return operator_facts::kUnaryFacts[static_cast<size_t>(op)].facts;
}

} // namespace tevo
