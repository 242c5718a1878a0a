/*
 * Maps operator text to operations, binding facts and canonical spellings. Three constant tables
 * hold the rows for infix, assignment and prefix operators; the infix and prefix tables get a hash
 * index on first use, while the short assignment table is scanned in order. Every lookup by text
 * goes through the finder for its table, so the operation and the canonical spelling of a text
 * come from the same row. Nothing changes once an index is built, so callers need no set-up call
 * and may keep the pointers they get.
 */
#include "front/operators.h"

#include "front/operator_facts.h"

#include <absl/container/flat_hash_map.h>

namespace tevo {

namespace {

// A row carries no binding power: that belongs to the operation and is joined in by
// binary_index(). The views point at string literals, which live as long as the program, so they
// can serve as map keys and be handed out.
struct Spelling {
    std::string_view text;
    BinaryOp op;
    std::string_view canonical; // the spelling that canonicalisation writes
};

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

// Value is named by the caller, while N and Entry are deduced from the array. The keys are views
// of each row's text, not copies, so that text must outlive the map.
template <typename Value, size_t N, typename Entry>
absl::flat_hash_map<std::string_view, Value> index_of(const Entry (&entries)[N], auto project) {
    absl::flat_hash_map<std::string_view, Value> index;
    // Rows are taken by reference because a projection may keep the row's address, as the prefix
    // index does; a copy would leave it pointing at a dead loop variable. emplace keeps the first
    // entry for a key, so a text listed twice would take its meaning from the earlier row.
    for (const Entry& entry : entries)
        index.emplace(entry.text, project(entry));
    return index;
}

// Joins each spelling with the facts of its operation. Spellings of one operation therefore bind
// alike: "*" and "×" both read facts(BinaryOp::Multiply) and differ only in their text.
const absl::flat_hash_map<std::string_view, BinaryOperatorInfo>& binary_index() {
    // This map must stay unchanged once built: find_binary_operator() hands out pointers to its
    // values, and a flat_hash_map moves its values when it grows.
    static const auto index = index_of<BinaryOperatorInfo>(kBinarySpellings, [](const Spelling& s) {
        const OperatorFacts& of = facts(s.op);
        return BinaryOperatorInfo{s.op, of.binding_power, of.right_associative, s.canonical};
    });
    return index;
}

// The row shape shared by assignment and prefix operators. Op is a parameter so that each table
// yields its own enumeration and the two cannot be mixed.
template <typename Op>
struct OpSpelling {
    std::string_view text;
    Op op;
    std::string_view canonical; // the spelling that canonicalisation writes
};
using AssignSpelling = OpSpelling<AssignOp>;
using UnarySpelling = OpSpelling<UnaryOp>;

// Eleven spellings for nine operations: "*=" and "×=" share Multiply, "/=" and "÷=" share Divide.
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

// Compares whole texts, so "*" does not find "*=". The result points into the constant table and
// stays valid for the whole run.
const AssignSpelling* find_assign_spelling(std::string_view text) {
    for (const AssignSpelling& spelling : kAssignSpellings)
        if (spelling.text == text)
            return &spelling;
    return nullptr;
}

// Kept apart from the infix lookup because a text can be in both tables: "-" is Negate here but
// Subtract there, and "~" is Complement here but Match there. The caller must know from the
// token's position which lookup to use.
const UnarySpelling* find_unary_spelling(std::string_view text) {
    // The index holds pointers to rows, so a hit gives both the operation and the canonical
    // spelling without copying either.
    static const auto index =
        index_of<const UnarySpelling*>(kUnarySpellings, [](const UnarySpelling& s) { return &s; });
    auto found = index.find(text);
    return found == index.end() ? nullptr : found->second;
}

} // namespace

// The result belongs to the static index and must not be freed; test it for nullptr before reading
// it.
const BinaryOperatorInfo* find_binary_operator(std::string_view text) {
    const auto& index = binary_index();
    auto found = index.find(text);
    return found == index.end() ? nullptr : &found->second;
}

// Folds a miss into a value, so a switch on the operation needs no null check. Assignment texts
// miss too: ":=" gives Unsupported.
BinaryOp binary_op_for(std::string_view text) {
    const BinaryOperatorInfo* info = find_binary_operator(text);
    return info ? info->op : BinaryOp::Unsupported;
}

// Tests the operation, not the text, so "|>" and "▷" get the same answer.
bool is_pipe(BinaryOp op) {
    return op == BinaryOp::PipeForward || op == BinaryOp::PipeBackward;
}

// True for the operations spelled "@", "@@" and "@?".
bool is_path_operator(BinaryOp op) {
    return op == BinaryOp::Path || op == BinaryOp::PathAll || op == BinaryOp::PathMaybe;
}

// AssignOp has no Unsupported value, so the returned truth alone reports a miss. In that case
// `out` keeps what it held and must not be read as an answer.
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

// On a hit the view is of a literal; on a miss it is the caller's own view and lives only as long
// as the caller's text. Each canonical spelling has a row that maps to itself, so a second pass
// changes nothing: "or" gives "⋁", and "⋁" gives "⋁".
std::string_view canonical_binary_spelling(std::string_view text) {
    const BinaryOperatorInfo* info = find_binary_operator(text);
    return info ? info->canonical : text;
}

// Use it only for operators in prefix position: "\" stays "\" here, while the infix function turns
// it into "∖". A miss returns the caller's view.
std::string_view canonical_unary_spelling(std::string_view text) {
    const UnarySpelling* spelling = find_unary_spelling(text);
    return spelling ? spelling->canonical : text;
}

// For example "*=" becomes "×=", while "**=" is a row of its own and stays. A miss returns the
// caller's view.
std::string_view canonical_assign_spelling(std::string_view text) {
    const AssignSpelling* spelling = find_assign_spelling(text);
    return spelling ? spelling->canonical : text;
}

} // namespace tevo
