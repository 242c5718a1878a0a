#pragma once

#include <cstdint>
#include <string_view>

namespace tevo {

// The operation a binary operator spelling stands for. Spellings that mean
// the same thing share one value; the node keeps its spelling as written.
enum class BinaryOp : uint8_t {
    Unsupported, // spelled as an operator but naming no operation
    Add,
    Subtract,
    Multiply,
    Divide,
    Power,
    Modulo,
    StrictEqual,
    StrictNotEqual,
    NumericNotEqual,
    NumericEqual,
    Less,
    Greater,
    LessEqual,
    GreaterEqual,
    Compare,
    TextEqual,
    TextNotEqual,
    TextGreater,
    TextGreaterEqual,
    TextLess,
    TextLessEqual,
    TextEqualFold,
    TextNotEqualFold,
    TextGreaterFold,
    TextGreaterEqualFold,
    TextLessFold,
    TextLessEqualFold,
    TextCompare,
    TextCompareFold,
    Divides,
    NotDivides,
    Range,
    ShiftLeft,
    ShiftRight,
    BitAnd,
    BitOr,
    BitXor,
    Concat,
    And,
    AndValue,
    Or,
    OrValue,
    Xor,
    XorValue,
    Nor,
    NorValue,
    Xnor,
    XnorValue,
    Nand,
    NandValue,
    OnlyIf,
    OnlyIfValue,
    ButNot,
    ButNotValue,
    In,
    NotIn,
    Union,
    Intersection,
    Difference,
    SubsetOf,
    SupersetOf,
    EquivalentOf,
    InstanceOf,
    Does,
    Can,
    PipeForward,
    PipeBackward,
    Default,
    Match,
    Path,
    PathAll,
    PathMaybe,
    Replacement, // "->": a pattern and its replacement, meaningful only right of "~="
};

struct BinaryOperatorInfo {
    BinaryOp op;
    uint8_t binding_power;
    bool right_associative;
    std::string_view canonical; // the spelling that canonicalisation writes
};

// The infix operator a token text spells, or nullptr when it spells none.
const BinaryOperatorInfo* find_binary_operator(std::string_view text);

// The operation of a Binary node's operator text (Unsupported for texts that
// name no operation).
BinaryOp binary_op_for(std::string_view text);

bool is_pipe(BinaryOp op);
bool is_path_operator(BinaryOp op);

// The eleven assignment operators.
enum class AssignOp : uint8_t {
    Assign,       // ":="
    Add,          // "+="
    Subtract,     // "-="
    Multiply,     // "*=", "×="
    Divide,       // "/=", "÷="
    Concat,       // "_="
    Replace,      // "~="
    Power,        // "**="
    AssignIfNull, // "?:="
};

// The assignment operator a token text spells, if any.
bool find_assign_operator(std::string_view text, AssignOp& out);

enum class UnaryOp : uint8_t {
    Not,          // "!", "not", "¬"
    Plus,         // "+"
    Negate,       // "-"
    Complement,   // "~"
    Sqrt,         // "√", "sqrt"
    PreIncrement, // "++"
    PreDecrement, // "--"
    Reference,    // "\"
    Abs,
    Int,
    Ceil,
    Floor,
    Round,
    Length,
    TypeOf,
    Upper, // "uc"
    Lower, // "lc"
    New,
    Unsupported,
};

UnaryOp unary_op_for(std::string_view text);

// The one spelling canonicalisation writes for an operator spelling of each
// kind; a text that spells no such operator stays as it is. Spellings of
// one operation may keep apart ("divides" and "∣"; "!" and "¬").
std::string_view canonical_binary_spelling(std::string_view text);
std::string_view canonical_unary_spelling(std::string_view text);
std::string_view canonical_assign_spelling(std::string_view text);

} // namespace tevo
