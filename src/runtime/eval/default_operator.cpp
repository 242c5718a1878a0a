// The `default` operator: the left operand's entries with those of the right
// operand added where their keys are missing. A Dict on the left gives a
// Dict; a PairList or Null on the left gives a PairList. Neither operand is
// changed: the result is always a new collection.

#include "runtime/eval/eval_runtime.h"
#include "runtime/value/records.h"

#include <algorithm>
#include <fmt/format.h>

namespace tevo {

namespace {

bool is_dict(const Value& value) {
    return value.is(Kind::Dict) || value.is(Kind::ReadOnlyDict);
}

TevoCoreError right_operand_error(const Value& right) {
    return TevoCoreError::runtime(fmt::format(
        "default operator right operand expects Dict or PairList, got {}", right.type_name()));
}

// A Dict's keys in ascending byte order, so that the entries it adds come
// in an order that does not depend on how the Dict stores them.
std::vector<std::string_view> sorted_keys(const DictBuffer& dict) {
    std::vector<std::string_view> keys;
    keys.reserve(dict.entries.size());
    for (const auto& [key, value] : dict.entries)
        keys.push_back(key);
    std::sort(keys.begin(), keys.end());
    return keys;
}

} // namespace

Result<void> EvalRuntime::append_pairlist_defaults(PairEntries& pairs,
                                                   const absl::flat_hash_set<std::string>& excluded,
                                                   const Value& defaults) {
    if (defaults.is(Kind::PairList)) {
        // The excluded keys stay as they are: several new pairs of one key
        // are all appended.
        for (const auto& [key, value] : pair_list_items(defaults))
            if (!excluded.contains(absl::string_view(key.data(), key.size())))
                pairs.emplace_back(key, value);
        return {};
    }
    if (is_dict(defaults)) {
        const DictBuffer& dict = dict_buffer(defaults);
        for (std::string_view key : sorted_keys(dict))
            if (!excluded.contains(absl::string_view(key.data(), key.size())))
                pairs.emplace_back(
                    std::string(key),
                    dict.entries.find(absl::string_view(key.data(), key.size()))->second);
        return {};
    }
    return right_operand_error(defaults);
}

Result<Value> EvalRuntime::eval_default_operator(const Value& left_operand,
                                                 const Value& right_operand) {
    Value left = TRY(deref_value(left_operand));
    Value right = TRY(deref_value(right_operand));

    if (left.is_null()) {
        PairEntries pairs;
        TRY(append_pairlist_defaults(pairs, {}, right));
        return make_pair_list(std::move(pairs));
    }
    if (left.is(Kind::PairList)) {
        PairEntries pairs = pair_list_items(left);
        absl::flat_hash_set<std::string> excluded;
        for (const auto& [key, value] : pairs)
            excluded.insert(key);
        TRY(append_pairlist_defaults(pairs, excluded, right));
        return make_pair_list(std::move(pairs));
    }
    if (!is_dict(left))
        return TevoCoreError::runtime(
            fmt::format("default operator left operand expects Dict, PairList, or Null, got {}",
                        left.type_name()));

    // A read-only Dict on the left still gives a plain, modifiable Dict.
    auto* buffer = new DictBuffer();
    Value result = make_dict(Kind::Dict, buffer);
    buffer->entries = dict_buffer(left).entries;
    if (right.is(Kind::PairList)) {
        // The first pair of a key wins; try_emplace keeps what is there.
        for (const auto& [key, value] : pair_list_items(right))
            buffer->entries.try_emplace(key, value);
        return result;
    }
    if (!is_dict(right))
        return right_operand_error(right);
    for (const auto& [key, value] : dict_buffer(right).entries)
        buffer->entries.try_emplace(key, value);
    return result;
}

} // namespace tevo
