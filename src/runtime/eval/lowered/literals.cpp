// Array, Bag and Set literals and range values on the fast path, built as
// the tree walker builds them (collection_literals.h) from elements
// evaluated as nodes.

#include "runtime/eval/binary_operators.h"
#include "runtime/eval/collection_literals.h"
#include "runtime/eval/lowered/nodes.h"
#include "runtime/eval/operands.h"
#include "runtime/eval/template_text.h"

namespace tevo::lowered {

namespace {

template <typename Literal>
Result<std::vector<Value>> gathered(const Literal& literal, const Expr& node, EvalRuntime& runtime,
                                    Frame& frame) {
    std::vector<Value> items =
        runtime::reserved_elements(literal.elements.size(), literal.capacity_hint);
    for (size_t i = 0; i < node.arguments.size(); ++i)
        runtime::add_element(items, literal.elements[i],
                             TRY(run(node.arguments[i], runtime, frame)));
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

// An Array literal with no range element: each value stored as the
// literal stores it, in one pass.
Result<Value> array_literal(const Expr& node, EvalRuntime& runtime, Frame& frame) {
    ArrayItems items;
    items.reserve(node.arguments.size());
    for (const Expr* element : node.arguments)
        items.push_back(Value::into_shared_if_composite(TRY(run(element, runtime, frame))));
    return make_array(Kind::Array, std::move(items));
}

// A Dict or PairList literal: `arguments` holds each entry's key node
// (null for a written key, whose text is in `written_keys`) and then its
// value node.
Result<Value> entries_literal(const Expr& node, EvalRuntime& runtime, Frame& frame) {
    bool pairs = node.source->kind == ast::ExprKind::PairListLiteral;
    auto key = [&](size_t i) -> Result<KeyText> {
        if (const Expr* expression = node.arguments[2 * i])
            return runtime.computed_dict_key(TRY(run(expression, runtime, frame)));
        return node.written_keys[i];
    };
    auto value = [&](size_t i) { return run(node.arguments[2 * i + 1], runtime, frame); };
    if (pairs)
        return runtime::pair_list_literal(*ast::as<ast::PairListLiteral>(node.source), key, value);
    return runtime::dict_literal(*ast::as<ast::DictLiteral>(node.source), key, value);
}

// ...one whose keys are all written and distinct: each entry is added
// without looking for its key among those before it.
Result<Value> record_literal(const Expr& node, EvalRuntime& runtime, Frame& frame) {
    auto* literal = ast::as<ast::DictLiteral>(node.source);
    auto* buffer = new DictBuffer();
    Value dict = make_dict(Kind::Dict, buffer);
    buffer->entries.reserve(literal->capacity_hint.value_or(literal->entries.size()));
    for (size_t i = 0; i < node.written_keys.size(); ++i) {
        Value entry = TRY(run(node.arguments[2 * i + 1], runtime, frame));
        buffer->entries.add_absent(node.written_keys[i],
                                   Value::into_shared_if_composite(std::move(entry)));
    }
    return dict;
}

Result<Value> binary_string(const Expr& node, EvalRuntime&, Frame&) {
    return Value::binary(ast::as<ast::BinaryStringLiteral>(node.source)->bytes);
}

// A template's text: `arguments` holds a node per part, null for a text.
Result<std::string> template_of(const Expr& node, ast::List<ast::TemplatePart> parts,
                                EvalRuntime& runtime, Frame& frame) {
    return runtime::template_text(runtime, parts,
                                  [&](size_t i) { return run(node.arguments[i], runtime, frame); });
}

Result<Value> template_literal(const Expr& node, EvalRuntime& runtime, Frame& frame) {
    return Value::string(
        TRY(template_of(node, ast::as<ast::TemplateLiteral>(node.source)->parts, runtime, frame)));
}

// A regex literal, its interpolations rendered into the pattern; one
// without them is compiled as the tree walker compiles it.
Result<Value> regex_literal(const Expr& node, EvalRuntime& runtime, Frame& frame) {
    auto* literal = ast::as<ast::RegexLiteral>(node.source);
    if (!literal->parts.empty())
        return Value::regexp(TRY(template_of(node, literal->parts, runtime, frame)),
                             literal->flags.view());
    if (literal->cache_key && runtime.compile_options().optimization.enables(4))
        TRY(runtime.compile_regex(literal->pattern, literal->flags.view()));
    return Value::regexp(literal->pattern, literal->flags.view());
}

Result<Value> range_value(const Expr& node, EvalRuntime& runtime, Frame& frame) {
    auto [start, end] = TRY(runtime::numbers_in_turn(NodeOperands{runtime, frame}, node));
    return runtime::range_array(TRY(runtime::number_range(start, end)));
}

} // namespace operations

} // namespace tevo::lowered
