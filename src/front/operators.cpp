#include "front/operators.h"

#include <absl/container/flat_hash_map.h>

namespace tevo {

namespace {

struct Spelling {
    std::string_view text;
    BinaryOperatorInfo info;
};

constexpr bool L = false; // left-associative
constexpr bool R = true;  // right-associative

// Every infix spelling with its operation, binding power, associativity and
// canonical spelling. Binding powers run from 2 (pipes) to 18 ("**");
// assignment (1) and the conditional (3) are parsed apart.
constexpr Spelling kBinarySpellings[] = {
    {"|>", {BinaryOp::PipeForward, 2, L, "▷"}},
    {"▷", {BinaryOp::PipeForward, 2, L, "▷"}},
    {"<|", {BinaryOp::PipeBackward, 2, R, "◁"}},
    {"◁", {BinaryOp::PipeBackward, 2, R, "◁"}},
    {"or", {BinaryOp::Or, 4, L, "⋁"}},
    {"⋁", {BinaryOp::Or, 4, L, "⋁"}},
    {"or?", {BinaryOp::OrValue, 4, L, "⋁?"}},
    {"⋁?", {BinaryOp::OrValue, 4, L, "⋁?"}},
    {"onlyif", {BinaryOp::OnlyIf, 5, R, "⊨"}},
    {"⊨", {BinaryOp::OnlyIf, 5, R, "⊨"}},
    {"onlyif?", {BinaryOp::OnlyIfValue, 5, R, "⊨?"}},
    {"⊨?", {BinaryOp::OnlyIfValue, 5, R, "⊨?"}},
    {"xor", {BinaryOp::Xor, 6, L, "⊻"}},
    {"⊻", {BinaryOp::Xor, 6, L, "⊻"}},
    {"xor?", {BinaryOp::XorValue, 6, L, "⊻?"}},
    {"⊻?", {BinaryOp::XorValue, 6, L, "⊻?"}},
    {"nor", {BinaryOp::Nor, 6, L, "⊽"}},
    {"⊽", {BinaryOp::Nor, 6, L, "⊽"}},
    {"nor?", {BinaryOp::NorValue, 6, L, "⊽?"}},
    {"⊽?", {BinaryOp::NorValue, 6, L, "⊽?"}},
    {"xnor", {BinaryOp::Xnor, 6, L, "↔"}},
    {"↔", {BinaryOp::Xnor, 6, L, "↔"}},
    {"xnor?", {BinaryOp::XnorValue, 6, L, "↔?"}},
    {"↔?", {BinaryOp::XnorValue, 6, L, "↔?"}},
    {"and", {BinaryOp::And, 7, L, "⋀"}},
    {"⋀", {BinaryOp::And, 7, L, "⋀"}},
    {"and?", {BinaryOp::AndValue, 7, L, "⋀?"}},
    {"⋀?", {BinaryOp::AndValue, 7, L, "⋀?"}},
    {"nand", {BinaryOp::Nand, 7, L, "⊼"}},
    {"⊼", {BinaryOp::Nand, 7, L, "⊼"}},
    {"nand?", {BinaryOp::NandValue, 7, L, "⊼?"}},
    {"⊼?", {BinaryOp::NandValue, 7, L, "⊼?"}},
    {"butnot", {BinaryOp::ButNot, 7, L, "⊭"}},
    {"⊭", {BinaryOp::ButNot, 7, L, "⊭"}},
    {"butnot?", {BinaryOp::ButNotValue, 7, L, "⊭?"}},
    {"⊭?", {BinaryOp::ButNotValue, 7, L, "⊭?"}},
    {"==", {BinaryOp::StrictEqual, 8, L, "≡"}},
    {"≡", {BinaryOp::StrictEqual, 8, L, "≡"}},
    // "!=" is the negation of "==" wherever it stands.
    {"!=", {BinaryOp::StrictNotEqual, 8, L, "≢"}},
    {"≢", {BinaryOp::StrictNotEqual, 8, L, "≢"}},
    {"default", {BinaryOp::Default, 8, L, "default"}},
    {"=", {BinaryOp::NumericEqual, 9, L, "="}},
    {"<", {BinaryOp::Less, 9, L, "<"}},
    {">", {BinaryOp::Greater, 9, L, ">"}},
    {"<=", {BinaryOp::LessEqual, 9, L, "≤"}},
    {"≤", {BinaryOp::LessEqual, 9, L, "≤"}},
    {">=", {BinaryOp::GreaterEqual, 9, L, "≥"}},
    {"≥", {BinaryOp::GreaterEqual, 9, L, "≥"}},
    {"≠", {BinaryOp::NumericNotEqual, 9, L, "≠"}},
    {"<=>", {BinaryOp::Compare, 9, L, "≶"}},
    {"≶", {BinaryOp::Compare, 9, L, "≶"}},
    {"≷", {BinaryOp::Compare, 9, L, "≶"}},
    {"cmp", {BinaryOp::TextCompare, 9, L, "cmp"}},
    {"cmpi", {BinaryOp::TextCompareFold, 9, L, "cmpi"}},
    {"eq", {BinaryOp::TextEqual, 9, L, "eq"}},
    {"ne", {BinaryOp::TextNotEqual, 9, L, "ne"}},
    {"gt", {BinaryOp::TextGreater, 9, L, "gt"}},
    {"ge", {BinaryOp::TextGreaterEqual, 9, L, "ge"}},
    {"lt", {BinaryOp::TextLess, 9, L, "lt"}},
    {"le", {BinaryOp::TextLessEqual, 9, L, "le"}},
    {"eqi", {BinaryOp::TextEqualFold, 9, L, "eqi"}},
    {"nei", {BinaryOp::TextNotEqualFold, 9, L, "nei"}},
    {"gti", {BinaryOp::TextGreaterFold, 9, L, "gti"}},
    {"gei", {BinaryOp::TextGreaterEqualFold, 9, L, "gei"}},
    {"lti", {BinaryOp::TextLessFold, 9, L, "lti"}},
    {"lei", {BinaryOp::TextLessEqualFold, 9, L, "lei"}},
    {"~", {BinaryOp::Match, 9, L, "~"}},
    {"->", {BinaryOp::Replacement, 9, L, "->"}},
    {"@", {BinaryOp::Path, 9, L, "@"}},
    {"@@", {BinaryOp::PathAll, 9, L, "@@"}},
    {"@?", {BinaryOp::PathMaybe, 9, L, "@?"}},
    {"in", {BinaryOp::In, 9, L, "∈"}},
    {"∈", {BinaryOp::In, 9, L, "∈"}},
    {"∉", {BinaryOp::NotIn, 9, L, "∉"}},
    {"⊂", {BinaryOp::SubsetOf, 9, L, "⊂"}},
    {"subsetof", {BinaryOp::SubsetOf, 9, L, "⊂"}},
    {"⊃", {BinaryOp::SupersetOf, 9, L, "⊃"}},
    {"supersetof", {BinaryOp::SupersetOf, 9, L, "⊃"}},
    {"⊂⊃", {BinaryOp::EquivalentOf, 9, L, "⊂⊃"}},
    {"equivalentof", {BinaryOp::EquivalentOf, 9, L, "⊂⊃"}},
    {"instanceof", {BinaryOp::InstanceOf, 9, L, "instanceof"}},
    {"does", {BinaryOp::Does, 9, L, "does"}},
    {"can", {BinaryOp::Can, 9, L, "can"}},
    {"divides", {BinaryOp::Divides, 9, L, "divides"}},
    {"∣", {BinaryOp::Divides, 9, L, "∣"}},
    {"∤", {BinaryOp::NotDivides, 9, L, "∤"}},
    {"|", {BinaryOp::BitOr, 10, L, "|"}},
    {"^", {BinaryOp::BitXor, 11, L, "^"}},
    {"&", {BinaryOp::BitAnd, 12, L, "&"}},
    {"<<", {BinaryOp::ShiftLeft, 13, L, "<<"}},
    {"«", {BinaryOp::ShiftLeft, 13, L, "«"}},
    {">>", {BinaryOp::ShiftRight, 13, L, ">>"}},
    {"»", {BinaryOp::ShiftRight, 13, L, "»"}},
    {"\\", {BinaryOp::Difference, 14, L, "∖"}},
    {"∖", {BinaryOp::Difference, 14, L, "∖"}},
    {"union", {BinaryOp::Union, 14, L, "⋃"}},
    {"⋃", {BinaryOp::Union, 14, L, "⋃"}},
    {"intersection", {BinaryOp::Intersection, 14, L, "⋂"}},
    {"⋂", {BinaryOp::Intersection, 14, L, "⋂"}},
    {"...", {BinaryOp::Range, 14, L, "..."}},
    {"_", {BinaryOp::Concat, 15, L, "_"}},
    {"+", {BinaryOp::Add, 16, L, "+"}},
    {"-", {BinaryOp::Subtract, 16, L, "-"}},
    {"*", {BinaryOp::Multiply, 17, L, "×"}},
    {"×", {BinaryOp::Multiply, 17, L, "×"}},
    {"/", {BinaryOp::Divide, 17, L, "÷"}},
    {"÷", {BinaryOp::Divide, 17, L, "÷"}},
    {"mod", {BinaryOp::Modulo, 17, L, "mod"}},
    {"**", {BinaryOp::Power, 18, R, "**"}},
};

template <typename Value, size_t N, typename Entry>
absl::flat_hash_map<std::string_view, Value> index_of(const Entry (&entries)[N], auto project) {
    absl::flat_hash_map<std::string_view, Value> index;
    for (const Entry& entry : entries)
        index.emplace(entry.text, project(entry));
    return index;
}

const absl::flat_hash_map<std::string_view, const BinaryOperatorInfo*>& binary_index() {
    static const auto index = index_of<const BinaryOperatorInfo*>(
        kBinarySpellings, [](const Spelling& s) { return &s.info; });
    return index;
}

struct AssignSpelling {
    std::string_view text;
    AssignOp op;
};

constexpr AssignSpelling kAssignSpellings[] = {
    {":=", AssignOp::Assign},   {"+=", AssignOp::Add},           {"-=", AssignOp::Subtract},
    {"*=", AssignOp::Multiply}, {"×=", AssignOp::Multiply},      {"/=", AssignOp::Divide},
    {"÷=", AssignOp::Divide},   {"_=", AssignOp::Concat},        {"~=", AssignOp::Replace},
    {"**=", AssignOp::Power},   {"?:=", AssignOp::AssignIfNull},
};

struct UnarySpelling {
    std::string_view text;
    UnaryOp op;
};

constexpr UnarySpelling kUnarySpellings[] = {
    {"!", UnaryOp::Not},           {"not", UnaryOp::Not},       {"¬", UnaryOp::Not},
    {"+", UnaryOp::Plus},          {"-", UnaryOp::Negate},      {"~", UnaryOp::Complement},
    {"√", UnaryOp::Sqrt},          {"sqrt", UnaryOp::Sqrt},     {"++", UnaryOp::PreIncrement},
    {"--", UnaryOp::PreDecrement}, {"\\", UnaryOp::Reference},  {"abs", UnaryOp::Abs},
    {"int", UnaryOp::Int},         {"ceil", UnaryOp::Ceil},     {"floor", UnaryOp::Floor},
    {"round", UnaryOp::Round},     {"length", UnaryOp::Length}, {"typeof", UnaryOp::TypeOf},
    {"uc", UnaryOp::Upper},        {"lc", UnaryOp::Lower},      {"new", UnaryOp::New},
};

} // namespace

const BinaryOperatorInfo* find_binary_operator(std::string_view text) {
    const auto& index = binary_index();
    auto found = index.find(text);
    return found == index.end() ? nullptr : found->second;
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
    for (const AssignSpelling& spelling : kAssignSpellings) {
        if (spelling.text == text) {
            out = spelling.op;
            return true;
        }
    }
    return false;
}

UnaryOp unary_op_for(std::string_view text) {
    static const auto index =
        index_of<UnaryOp>(kUnarySpellings, [](const UnarySpelling& s) { return s.op; });
    auto found = index.find(text);
    return found == index.end() ? UnaryOp::Unsupported : found->second;
}

} // namespace tevo
