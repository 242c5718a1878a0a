/*
 * Maps operator spellings to their canonical symbols through one constant table, built on the
 * first call.
 */
#include "passes/canonical_operators.h"

#include <absl/container/flat_hash_map.h>

namespace tevo::optimizer {

// One lookup is enough because no canonical form is itself a key: "<=>" and "≷" both go straight
// to "≶".
std::string_view preferred_operator(std::string_view spelling) {
    // "!=" stays strict inequality at every level, so its canonical form
    // is the strict "≢", never the numeric-or-strict "≠".
    static const absl::flat_hash_map<std::string_view, std::string_view> table = {
        {"*", "×"},        {"/", "÷"},          {"\\", "∖"},
        {"*=", "×="},      {"/=", "÷="},        {"==", "≡"},
        {"!=", "≢"},       {"<=", "≤"},         {">=", "≥"},
        {"<=>", "≶"},      {"≷", "≶"},          {"and", "⋀"},
        {"or", "⋁"},       {"not", "¬"},        {"xor", "⊻"},
        {"nand", "⊼"},     {"nor", "⊽"},        {"xnor", "↔"},
        {"onlyif", "⊨"},   {"butnot", "⊭"},     {"and?", "⋀?"},
        {"or?", "⋁?"},     {"xor?", "⊻?"},      {"nand?", "⊼?"},
        {"nor?", "⊽?"},    {"xnor?", "↔?"},     {"onlyif?", "⊨?"},
        {"butnot?", "⊭?"}, {"union", "⋃"},      {"intersection", "⋂"},
        {"subsetof", "⊂"}, {"supersetof", "⊃"}, {"equivalentof", "⊂⊃"},
        {"in", "∈"},       {"sqrt", "√"},       {"|>", "▷"},
        {"<|", "◁"},
    };
    auto found = table.find(spelling);
    // A hit returns a view of a string literal, which lives as long as the program. A miss returns
    // the caller's own view, so that result lasts no longer than the text passed in.
    return found == table.end() ? spelling : found->second;
}

} // namespace tevo::optimizer
