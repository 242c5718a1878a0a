#pragma once

// Array, Bag and Set literals, for both evaluators, which each evaluate
// the elements their own way: elements left to right, a "..." range
// element spliced in, a Set keeping the first of equal elements.

#include "front/ast.h"
#include "runtime/value/value.h"

#include <optional>
#include <vector>

namespace tevo::runtime {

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

} // namespace tevo::runtime
