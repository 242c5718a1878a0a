/*
 * Gives a switch an index from text keys to case positions when its literals allow it.
 * build_switch_index walks the case values in order, asks value_keys for the keys of each, and
 * stores the list only after the whole walk succeeds. A single value that cannot be keyed leaves
 * the switch without an index.
 */
#include "passes/switch_index.h"

#include "front/switch_keys.h"
#include "passes/constant_folding.h"
#include "passes/tree_build.h"

#include <absl/container/flat_hash_set.h>
#include <charconv>
#include <cmath>
#include <fmt/format.h>
#include <limits>
#include <vector>

namespace tevo::optimizer {

using namespace ast;

namespace {

// The keys of a case value under the operator in force (every subject key
// that compares equal to it), or none when the value cannot be keyed.
std::vector<std::string> value_keys(BinaryOp op, const Expr* value) {
    if (op == BinaryOp::StrictEqual) {
        switch (value->kind) {
        case ExprKind::NumberLiteral: {
            auto number = literal_number(value);
            if (!number || std::isnan(*number))
                return {};
            // Zero and negative zero are strictly equal but keyed apart.
            if (*number == 0)
                return {switch_keys::number_key(0.0), switch_keys::number_key(-0.0)};
            return {switch_keys::number_key(*number)};
        }
        case ExprKind::StringLiteral:
            return {switch_keys::string_key(as<StringLiteral>(value)->value)};
        case ExprKind::BooleanLiteral:
            return {switch_keys::boolean_key(as<BooleanLiteral>(value)->value)};
        case ExprKind::NullLiteral: return {switch_keys::null_key()};
        default: return {};
        }
    }
    if (!is<StringLiteral>(value))
        return {};
    if (op == BinaryOp::TextEqual)
        return {switch_keys::text_key(as<StringLiteral>(value)->value)};
    if (op == BinaryOp::TextEqualFold)
        return {switch_keys::folded_text_key(as<StringLiteral>(value)->value)};
    return {};
}

} // namespace

void build_switch_index(Arena& arena, SwitchStatement* statement) {
    // Cleared first, so that each early return below leaves no stale index behind.
    statement->index.reset();
    std::optional<BinaryOp> shared_op;
    std::vector<SwitchIndexEntry> entries;
    absl::flat_hash_set<std::string> seen;
    for (size_t position = 0; position < statement->cases.size(); ++position) {
        const SwitchCase& switch_case = statement->cases[position];
        for (size_t j = 0; j < switch_case.values.size(); ++j) {
            BinaryOp op = switch_case.comparisons[j];
            if (shared_op && *shared_op != op)
                return;
            shared_op = op;
            std::vector<std::string> keys = value_keys(op, switch_case.values[j]);
            if (keys.empty())
                return;
            for (const std::string& key : keys) {
                // A repeated key would point to two places, so the index is given up. Cases 0 and
                // -0 collide this way, as each yields both zero keys.
                if (!seen.insert(key).second)
                    return;
                // The key strings die with this iteration, so the entry holds an arena copy. All
                // values of one case share its position.
                entries.push_back({arena.copy(key), position});
            }
        }
    }
    if (!entries.empty())
        statement->index = passes::make_list(arena, entries);
}

} // namespace tevo::optimizer
