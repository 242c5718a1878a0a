#pragma once

// Collection literals, for both evaluators, which each evaluate the parts
// their own way: elements left to right, a "..." range element spliced in,
// a Set keeping the first of equal elements; entries left to right, each
// key before its value.

#include "common/result.h"
#include "front/ast.h"
#include "runtime/value/records.h"
#include "runtime/value/value.h"

#include <optional>
#include <string>
#include <vector>

namespace tevo::runtime {

// An element written as a range (`a ... b`), whose numbers are spliced in.
bool is_range_element(const ast::Expr* element);

// The items of a literal of `count` elements, none added yet.
std::vector<Value> reserved_elements(size_t count, std::optional<uint64_t> capacity_hint);

// An element's value added to the items: a range element's numbers spliced
// in.
void add_element(std::vector<Value>& items, const ast::Expr* element, Value value);

// The items a Set literal keeps of those gathered.
std::vector<Value> distinct_elements(std::vector<Value> items);

// The literal made from its items: an Array or a Bag, or a Set.
Value array_literal(Kind kind, std::vector<Value> items);
Value set_literal(std::vector<Value> gathered);

// A Dict or PairList literal from its entries: `key(i)` gives the text of
// the i-th key (a KeyText or a std::string), `value(i)` the value of its
// entry.
template <typename Key, typename Entry>
Result<Value> dict_literal(const ast::DictLiteral& literal, Key key, Entry value) {
    auto* buffer = new DictBuffer();
    Value dict = make_dict(Kind::Dict, buffer);
    buffer->entries.reserve(literal.capacity_hint.value_or(literal.entries.size()));
    for (size_t i = 0; i < literal.entries.size(); ++i) {
        auto text = TRY(key(i));
        Value entry = TRY(value(i));
        buffer->entries.insert_or_assign(text, Value::into_shared_if_composite(std::move(entry)));
    }
    return dict;
}

template <typename Key, typename Entry>
Result<Value> pair_list_literal(const ast::PairListLiteral& literal, Key key, Entry value) {
    std::vector<std::pair<std::string, Value>> pairs;
    pairs.reserve(literal.capacity_hint.value_or(literal.entries.size()));
    for (size_t i = 0; i < literal.entries.size(); ++i) {
        std::string text(std::string_view(TRY(key(i))));
        Value entry = TRY(value(i));
        pairs.emplace_back(std::move(text), Value::into_shared_if_composite(std::move(entry)));
    }
    return make_pair_list(std::move(pairs));
}

} // namespace tevo::runtime
