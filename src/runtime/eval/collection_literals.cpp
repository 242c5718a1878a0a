// The element lists of Array, Bag and Set literals: elements left to right,
// a "..." range element spliced in, a Set keeping the first of equal
// elements.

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

bool is_range_element(const ast::Expr* element) {
    return ast::is<ast::Binary>(element) && ast::as<ast::Binary>(element)->op == BinaryOp::Range;
}

} // namespace

Result<std::vector<Value>>
EvalRuntime::eval_collection_elements(ast::List<ast::Expr*> elements,
                                      std::optional<uint64_t> capacity_hint, const EnvRef& scope,
                                      Kind kind) {
    std::vector<Value> items;
    items.reserve(
        std::min<uint64_t>(capacity_hint.value_or(elements.size()), kMaxReservedElements));
    for (const ast::Expr* element : elements) {
        Value value = TRY(eval_expression(element, scope));
        if (is_range_element(element) && value.is(Kind::Array)) {
            std::vector<Value>& range = mutable_array_items(value);
            items.insert(items.end(), std::make_move_iterator(range.begin()),
                         std::make_move_iterator(range.end()));
            continue;
        }
        items.push_back(std::move(value));
    }
    if (kind != Kind::Set)
        return items;
    collection::DistinctList distinct;
    for (Value& item : items)
        distinct.add(std::move(item));
    return distinct.release();
}

} // namespace tevo
