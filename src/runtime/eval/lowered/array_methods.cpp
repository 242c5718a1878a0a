// `push`, `pop` and `length` of an Array a name holds, in a node of their
// own so that the general method call stays as it is.

#include "runtime/collection/array.h"
#include "runtime/eval/lowered/nodes.h"

namespace tevo::lowered {

namespace {

// What `push`'s argument reads, where reading it runs nothing: a scalar
// literal, or a local in its slot holding no alias and not the cell of
// the Array it goes into (which the general call refuses); none otherwise.
[[gnu::always_inline]] inline std::optional<Value>
pushed_at_hand(const Expr& argument, const Value& array_cell, EvalRuntime& runtime, Frame& frame) {
    if (argument.op != Op::Local)
        return run(&argument, runtime, frame).release_value();
    if (!frame.slots)
        return std::nullopt;
    const Value& held = frame.slots[argument.slot];
    if (held.is(Kind::AliasRef) || (held.is(Kind::Cell) && held.record() == array_cell.record()))
        return std::nullopt;
    return held;
}

} // namespace

namespace operations {

// `name.push(v)`, `name.pop()` and `name.length()` on an Array the name
// holds at hand, `v` a scalar literal or a local (array_method_at_hand
// in lowering): nothing the call reads can change the name, so the
// Array's own method runs where the Array is held, as the general call
// would run it. Anything else is the general call.
Result<Value> array_method_call(const Expr& node, EvalRuntime& runtime, Frame& frame) {
    const Value* cell = name_value_at_hand(*node.first, frame);
    Value* array = array_in_cell(cell);
    if (!array) [[unlikely]]
        return method_call(node, runtime, frame);
    switch (node.array_method) {
    case Expr::ArrayMethod::Push: {
        std::optional<Value> pushed = pushed_at_hand(*node.arguments[0], *cell, runtime, frame);
        if (!pushed) [[unlikely]]
            return method_call(node, runtime, frame);
        collection::push_values(*array, std::span<Value>(&*pushed, 1), false);
        return *array;
    }
    case Expr::ArrayMethod::Pop: return collection::pop_value(*array);
    case Expr::ArrayMethod::Length:
        return Value::number(static_cast<double>(collection::element_count(*array)));
    case Expr::ArrayMethod::None: break;
    }
    return method_call(node, runtime, frame);
}

} // namespace operations

} // namespace tevo::lowered
