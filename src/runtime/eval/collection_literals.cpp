// The element lists of Array, Bag and Set literals and the literals made
// from them.

#include "runtime/eval/collection_literals.h"

#include "runtime/collection/common.h"
#include "runtime/collection/distinct_list.h"
#include "runtime/eval/eval_runtime.h"
#include "runtime/value/records.h"

#include <algorithm>
#include <iterator>

namespace tevo {

namespace {

// The tree passes count a range literal's whole span into the hint, so a
// hint can be far larger than what the literal ever holds; it only sizes
// the first allocation.
constexpr uint64_t kMaxReservedElements = 1 << 16;

} // namespace

bool runtime::is_range_element(const ast::Expr* element) {
    return ast::is<ast::Binary>(element) && ast::as<ast::Binary>(element)->op == BinaryOp::Range;
}

std::vector<Value> runtime::reserved_elements(size_t count, std::optional<uint64_t> capacity_hint) {
    std::vector<Value> items;
    items.reserve(std::min<uint64_t>(capacity_hint.value_or(count), kMaxReservedElements));
    return items;
}

void runtime::add_element(std::vector<Value>& items, const ast::Expr* element, Value value) {
    if (is_range_element(element) && value.is(Kind::Array)) {
        ArrayItems& range = mutable_array_items(value);
        items.insert(items.end(), std::make_move_iterator(range.begin()),
                     std::make_move_iterator(range.end()));
        return;
    }
    items.push_back(std::move(value));
}

std::vector<Value> runtime::distinct_elements(std::vector<Value> items) {
    collection::DistinctList distinct;
    for (Value& item : items)
        distinct.add(std::move(item));
    return distinct.release();
}

Value runtime::array_literal(Kind kind, std::vector<Value> items) {
    for (Value& item : items)
        item = Value::into_shared_if_composite(std::move(item));
    return make_array(kind, std::move(items));
}

Value runtime::set_literal(std::vector<Value> gathered) {
    for (Value& item : gathered)
        item = Value::into_shared_if_composite(std::move(item));
    // Hashed: a literal over a large range stays linear.
    return make_array(Kind::Set, collection::common::unique_values(gathered));
}

Result<std::vector<Value>>
EvalRuntime::eval_collection_elements(ast::List<ast::Expr*> elements,
                                      std::optional<uint64_t> capacity_hint, const EnvRef& scope,
                                      Kind kind) {
    std::vector<Value> items = runtime::reserved_elements(elements.size(), capacity_hint);
    for (const ast::Expr* element : elements)
        runtime::add_element(items, element, TRY(eval_expression(element, scope)));
    if (kind != Kind::Set)
        return items;
    return runtime::distinct_elements(std::move(items));
}

} // namespace tevo
