// Array, Bag and Set literals and range values on the fast path, built as
// the tree walker builds them (collection_literals.h) from elements
// evaluated as nodes.

#include "runtime/eval/binary_operators.h"
#include "runtime/eval/collection_literals.h"
#include "runtime/eval/lowered/nodes.h"
#include "runtime/eval/operands.h"

namespace tevo::lowered {

namespace {

template <typename Literal>
Result<std::vector<Value>> gathered(const Literal& literal, const Expr& node, EvalRuntime& runtime,
                                    Frame& frame) {
    std::vector<Value> items =
        runtime::reserved_elements(literal.elements.size(), literal.capacity_hint);
    for (size_t i = 0; i < node.arguments.size(); ++i)
        runtime::add_element(items, literal.elements[i], TRY(run(node.arguments[i], runtime, frame)));
    return items;
}

} // namespace

namespace operations {

Result<Value> collection_literal(const Expr& node, EvalRuntime& runtime, Frame& frame) {
    switch (node.source->kind) {
    case ast::ExprKind::SetLiteral:
        return runtime::set_literal(runtime::distinct_elements(
            TRY(gathered(*ast::as<ast::SetLiteral>(node.source), node, runtime, frame))));
    case ast::ExprKind::BagLiteral:
        return runtime::array_literal(
            Kind::Bag, TRY(gathered(*ast::as<ast::BagLiteral>(node.source), node, runtime, frame)));
    default:
        return runtime::array_literal(
            Kind::Array,
            TRY(gathered(*ast::as<ast::ArrayLiteral>(node.source), node, runtime, frame)));
    }
}

Result<Value> range_value(const Expr& node, EvalRuntime& runtime, Frame& frame) {
    auto [start, end] = TRY(runtime::numbers_in_turn(NodeOperands{runtime, frame}, node));
    return runtime::range_array(TRY(runtime::number_range(start, end)));
}

} // namespace operations

} // namespace tevo::lowered
