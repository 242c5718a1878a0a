#include "front/operators.h"

#include <absl/container/flat_hash_map.h>

namespace tevo {

namespace {

struct Spelling {
    std::string_view text;
    BinaryOp op;
    std::string_view canonical; // the spelling that canonicalisation writes
};

constexpr bool L = false; // left-associative
constexpr bool R = true;  // right-associative

// Every infix spelling with its operation and the spelling canonicalisation
// writes for it (an operation may keep more than one: "divides" and "∣").
constexpr Spelling kBinarySpellings[] = {
    {"|>", BinaryOp::PipeForward, "▷"},
    {"▷", BinaryOp::PipeForward, "▷"},
    {"<|", BinaryOp::PipeBackward, "◁"},
    {"◁", BinaryOp::PipeBackward, "◁"},
    {"or", BinaryOp::Or, "⋁"},
    {"⋁", BinaryOp::Or, "⋁"},
    {"or?", BinaryOp::OrValue, "⋁?"},
    {"⋁?", BinaryOp::OrValue, "⋁?"},
    {"onlyif", BinaryOp::OnlyIf, "⊨"},
    {"⊨", BinaryOp::OnlyIf, "⊨"},
    {"onlyif?", BinaryOp::OnlyIfValue, "⊨?"},
    {"⊨?", BinaryOp::OnlyIfValue, "⊨?"},
    {"xor", BinaryOp::Xor, "⊻"},
    {"⊻", BinaryOp::Xor, "⊻"},
    {"xor?", BinaryOp::XorValue, "⊻?"},
    {"⊻?", BinaryOp::XorValue, "⊻?"},
    {"nor", BinaryOp::Nor, "⊽"},
    {"⊽", BinaryOp::Nor, "⊽"},
    {"nor?", BinaryOp::NorValue, "⊽?"},
    {"⊽?", BinaryOp::NorValue, "⊽?"},
    {"xnor", BinaryOp::Xnor, "↔"},
    {"↔", BinaryOp::Xnor, "↔"},
    {"xnor?", BinaryOp::XnorValue, "↔?"},
    {"↔?", BinaryOp::XnorValue, "↔?"},
    {"and", BinaryOp::And, "⋀"},
    {"⋀", BinaryOp::And, "⋀"},
    {"and?", BinaryOp::AndValue, "⋀?"},
    {"⋀?", BinaryOp::AndValue, "⋀?"},
    {"nand", BinaryOp::Nand, "⊼"},
    {"⊼", BinaryOp::Nand, "⊼"},
    {"nand?", BinaryOp::NandValue, "⊼?"},
    {"⊼?", BinaryOp::NandValue, "⊼?"},
    {"butnot", BinaryOp::ButNot, "⊭"},
    {"⊭", BinaryOp::ButNot, "⊭"},
    {"butnot?", BinaryOp::ButNotValue, "⊭?"},
    {"⊭?", BinaryOp::ButNotValue, "⊭?"},
    {"==", BinaryOp::StrictEqual, "≡"},
    {"≡", BinaryOp::StrictEqual, "≡"},
    // "!=" is the negation of "==" wherever it stands.
    {"!=", BinaryOp::StrictNotEqual, "≢"},
    {"≢", BinaryOp::StrictNotEqual, "≢"},
    {"default", BinaryOp::Default, "default"},
    {"=", BinaryOp::NumericEqual, "="},
    {"<", BinaryOp::Less, "<"},
    {">", BinaryOp::Greater, ">"},
    {"<=", BinaryOp::LessEqual, "≤"},
    {"≤", BinaryOp::LessEqual, "≤"},
    {">=", BinaryOp::GreaterEqual, "≥"},
    {"≥", BinaryOp::GreaterEqual, "≥"},
    {"≠", BinaryOp::NumericNotEqual, "≠"},
    {"<=>", BinaryOp::Compare, "≶"},
    {"≶", BinaryOp::Compare, "≶"},
    {"≷", BinaryOp::Compare, "≶"},
    {"cmp", BinaryOp::TextCompare, "cmp"},
    {"cmpi", BinaryOp::TextCompareFold, "cmpi"},
    {"eq", BinaryOp::TextEqual, "eq"},
    {"ne", BinaryOp::TextNotEqual, "ne"},
    {"gt", BinaryOp::TextGreater, "gt"},
    {"ge", BinaryOp::TextGreaterEqual, "ge"},
    {"lt", BinaryOp::TextLess, "lt"},
    {"le", BinaryOp::TextLessEqual, "le"},
    {"eqi", BinaryOp::TextEqualFold, "eqi"},
    {"nei", BinaryOp::TextNotEqualFold, "nei"},
    {"gti", BinaryOp::TextGreaterFold, "gti"},
    {"gei", BinaryOp::TextGreaterEqualFold, "gei"},
    {"lti", BinaryOp::TextLessFold, "lti"},
    {"lei", BinaryOp::TextLessEqualFold, "lei"},
    {"~", BinaryOp::Match, "~"},
    {"->", BinaryOp::Replacement, "->"},
    {"@", BinaryOp::Path, "@"},
    {"@@", BinaryOp::PathAll, "@@"},
    {"@?", BinaryOp::PathMaybe, "@?"},
    {"in", BinaryOp::In, "∈"},
    {"∈", BinaryOp::In, "∈"},
    {"∉", BinaryOp::NotIn, "∉"},
    {"⊂", BinaryOp::SubsetOf, "⊂"},
    {"subsetof", BinaryOp::SubsetOf, "⊂"},
    {"⊃", BinaryOp::SupersetOf, "⊃"},
    {"supersetof", BinaryOp::SupersetOf, "⊃"},
    {"⊂⊃", BinaryOp::EquivalentOf, "⊂⊃"},
    {"equivalentof", BinaryOp::EquivalentOf, "⊂⊃"},
    {"instanceof", BinaryOp::InstanceOf, "instanceof"},
    {"does", BinaryOp::Does, "does"},
    {"can", BinaryOp::Can, "can"},
    {"divides", BinaryOp::Divides, "divides"},
    {"∣", BinaryOp::Divides, "∣"},
    {"∤", BinaryOp::NotDivides, "∤"},
    {"|", BinaryOp::BitOr, "|"},
    {"^", BinaryOp::BitXor, "^"},
    {"&", BinaryOp::BitAnd, "&"},
    {"<<", BinaryOp::ShiftLeft, "<<"},
    {"«", BinaryOp::ShiftLeft, "«"},
    {">>", BinaryOp::ShiftRight, ">>"},
    {"»", BinaryOp::ShiftRight, "»"},
    {"\\", BinaryOp::Difference, "∖"},
    {"∖", BinaryOp::Difference, "∖"},
    {"union", BinaryOp::Union, "⋃"},
    {"⋃", BinaryOp::Union, "⋃"},
    {"intersection", BinaryOp::Intersection, "⋂"},
    {"⋂", BinaryOp::Intersection, "⋂"},
    {"...", BinaryOp::Range, "..."},
    {"_", BinaryOp::Concat, "_"},
    {"+", BinaryOp::Add, "+"},
    {"-", BinaryOp::Subtract, "-"},
    {"*", BinaryOp::Multiply, "×"},
    {"×", BinaryOp::Multiply, "×"},
    {"/", BinaryOp::Divide, "÷"},
    {"÷", BinaryOp::Divide, "÷"},
    {"mod", BinaryOp::Modulo, "mod"},
    {"**", BinaryOp::Power, "**"},
};

template <typename Value, size_t N, typename Entry>
absl::flat_hash_map<std::string_view, Value> index_of(const Entry (&entries)[N], auto project) {
    absl::flat_hash_map<std::string_view, Value> index;
    for (const Entry& entry : entries)
        index.emplace(entry.text, project(entry));
    return index;
}

const absl::flat_hash_map<std::string_view, BinaryOperatorInfo>& binary_index() {
    static const auto index = index_of<BinaryOperatorInfo>(kBinarySpellings, [](const Spelling& s) {
        const OperatorFacts& of = facts(s.op);
        return BinaryOperatorInfo{s.op, of.binding_power, of.right_associative, s.canonical};
    });
    return index;
}

template <typename Op>
struct OpSpelling {
    std::string_view text;
    Op op;
    std::string_view canonical; // the spelling that canonicalisation writes
};
using AssignSpelling = OpSpelling<AssignOp>;
using UnarySpelling = OpSpelling<UnaryOp>;

constexpr AssignSpelling kAssignSpellings[] = {
    {":=", AssignOp::Assign, ":="},         {"+=", AssignOp::Add, "+="},
    {"-=", AssignOp::Subtract, "-="},       {"*=", AssignOp::Multiply, "×="},
    {"×=", AssignOp::Multiply, "×="},       {"/=", AssignOp::Divide, "÷="},
    {"÷=", AssignOp::Divide, "÷="},         {"_=", AssignOp::Concat, "_="},
    {"~=", AssignOp::Replace, "~="},        {"**=", AssignOp::Power, "**="},
    {"?:=", AssignOp::AssignIfNull, "?:="},
};

// "!" keeps its spelling: only the word forms become signs.
constexpr UnarySpelling kUnarySpellings[] = {
    {"!", UnaryOp::Not, "!"},
    {"not", UnaryOp::Not, "¬"},
    {"¬", UnaryOp::Not, "¬"},
    {"+", UnaryOp::Plus, "+"},
    {"-", UnaryOp::Negate, "-"},
    {"~", UnaryOp::Complement, "~"},
    {"√", UnaryOp::Sqrt, "√"},
    {"sqrt", UnaryOp::Sqrt, "√"},
    {"++", UnaryOp::PreIncrement, "++"},
    {"--", UnaryOp::PreDecrement, "--"},
    {"\\", UnaryOp::Reference, "\\"},
    {"abs", UnaryOp::Abs, "abs"},
    {"int", UnaryOp::Int, "int"},
    {"ceil", UnaryOp::Ceil, "ceil"},
    {"floor", UnaryOp::Floor, "floor"},
    {"round", UnaryOp::Round, "round"},
    {"length", UnaryOp::Length, "length"},
    {"typeof", UnaryOp::TypeOf, "typeof"},
    {"uc", UnaryOp::Upper, "uc"},
    {"lc", UnaryOp::Lower, "lc"},
    {"new", UnaryOp::New, "new"},
};

const AssignSpelling* find_assign_spelling(std::string_view text) {
    for (const AssignSpelling& spelling : kAssignSpellings)
        if (spelling.text == text)
            return &spelling;
    return nullptr;
}

const UnarySpelling* find_unary_spelling(std::string_view text) {
    static const auto index =
        index_of<const UnarySpelling*>(kUnarySpellings, [](const UnarySpelling& s) { return &s; });
    auto found = index.find(text);
    return found == index.end() ? nullptr : found->second;
}

using K = OperatorKernel;
using T = OperatorResult;
constexpr bool kShort = true;
constexpr bool kFolds = true;

struct BinaryFactsRow {
    BinaryOp op;
    OperatorFacts facts;
};

constexpr OperatorFacts binary(std::string_view canonical, uint8_t power, bool right_associative,
                               bool short_circuits, bool folds, K kernel, T result) {
    return {canonical, 2, power, right_associative, short_circuits, folds, kernel, result};
}

// Every operation once, whichever of its spellings was written.
constexpr BinaryFactsRow kBinaryFacts[] = {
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
    {BinaryOp::Compare, binary("≶", 9, L, false, false, K::None, T::Number)},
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
    {BinaryOp::Divides, binary("divides", 9, L, false, false, K::None, T::Boolean)},
    {BinaryOp::NotDivides, binary("∤", 9, L, false, false, K::None, T::Number)},
    {BinaryOp::Range, binary("...", 14, L, false, false, K::None, T::Unknown)},
    {BinaryOp::ShiftLeft, binary("<<", 13, L, false, false, K::None, T::Unknown)},
    {BinaryOp::ShiftRight, binary(">>", 13, L, false, false, K::None, T::Unknown)},
    {BinaryOp::BitAnd, binary("&", 12, L, false, false, K::None, T::Unknown)},
    {BinaryOp::BitOr, binary("|", 10, L, false, false, K::None, T::Unknown)},
    {BinaryOp::BitXor, binary("^", 11, L, false, false, K::None, T::Unknown)},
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

constexpr UnaryFactsRow kUnaryFacts[] = {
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

} // namespace

const OperatorFacts& facts(BinaryOp op) {
    return kBinaryFacts[static_cast<size_t>(op)].facts;
}

const OperatorFacts& facts(UnaryOp op) {
    return kUnaryFacts[static_cast<size_t>(op)].facts;
}

const BinaryOperatorInfo* find_binary_operator(std::string_view text) {
    const auto& index = binary_index();
    auto found = index.find(text);
    return found == index.end() ? nullptr : &found->second;
}

BinaryOp binary_op_for(std::string_view text) {
    const BinaryOperatorInfo* info = find_binary_operator(text);
    return info ? info->op : BinaryOp::Unsupported;
}

bool is_pipe(BinaryOp op) {
    return op == BinaryOp::PipeForward || op == BinaryOp::PipeBackward;
}

bool is_path_operator(BinaryOp op) {
    return op == BinaryOp::Path || op == BinaryOp::PathAll || op == BinaryOp::PathMaybe;
}

bool find_assign_operator(std::string_view text, AssignOp& out) {
    const AssignSpelling* spelling = find_assign_spelling(text);
    if (spelling)
        out = spelling->op;
    return spelling != nullptr;
}

UnaryOp unary_op_for(std::string_view text) {
    const UnarySpelling* spelling = find_unary_spelling(text);
    return spelling ? spelling->op : UnaryOp::Unsupported;
}

std::string_view canonical_binary_spelling(std::string_view text) {
    const BinaryOperatorInfo* info = find_binary_operator(text);
    return info ? info->canonical : text;
}

std::string_view canonical_unary_spelling(std::string_view text) {
    const UnarySpelling* spelling = find_unary_spelling(text);
    return spelling ? spelling->canonical : text;
}

std::string_view canonical_assign_spelling(std::string_view text) {
    const AssignSpelling* spelling = find_assign_spelling(text);
    return spelling ? spelling->canonical : text;
}

} // namespace tevo
