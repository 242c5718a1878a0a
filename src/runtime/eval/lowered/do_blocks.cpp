// Do blocks: a block whose value is that of the last statement that gave
// one, as the tree walker's do blocks give it. Lowering keeps the blocks
// that hold a return or a loop control with the tree walker, so a list
// here ends only normally or with an error.

#include "runtime/eval/frame_guards.h"
#include "runtime/eval/lowered/nodes.h"
#include "runtime/eval/statement_list.h"

namespace tevo::lowered {

namespace {

Flow run_do_block(const Block& block, EvalRuntime& runtime, Frame& frame, Value& value);

// A statement of a do block's list; the value it gives, if any, in
// `value`. A block or an if gives the value of the block it runs, an if
// that runs none Null.
Flow run_do_statement(const Stmt& node, EvalRuntime& runtime, Frame& frame, Value& value) {
    switch (node.source->kind) {
    case ast::StmtKind::ExpressionStatement:
        value = TRY_STEP(frame, run(node.expression, runtime, frame));
        return Flow::Normal;
    case ast::StmtKind::Block: return run_do_block(*node.block, runtime, frame, value);
    case ast::StmtKind::IfStatement:
        if (TRY_STEP(frame, truth_at(node.expression, runtime, frame)))
            return run_do_block(*node.block, runtime, frame, value);
        if (!node.alternate) {
            value = Value();
            return Flow::Normal;
        }
        return run_do_statement(*node.alternate, runtime, frame, value);
    default: return node.run(node, runtime, frame);
    }
}

Flow run_do_list(const StatementList& list, EvalRuntime& runtime, Frame& frame, Value& value) {
    return run_statements(
        FlowOutcomes{frame}, runtime, list.statements,
        [&](const Stmt* statement) { return run_do_statement(*statement, runtime, frame, value); });
}

// A scope left with the block's value handed on out of it, as a returned
// value is: what it holds is not cleaned up with the scope.
template <typename Leave>
Flow leave_handing_on(Frame& frame, Value& value, Flow outcome, Leave leave) {
    if (outcome != Flow::Normal)
        return leave(outcome);
    Value* returned = frame.returned;
    frame.returned = &value;
    Flow left = leave(Flow::Return);
    frame.returned = returned;
    return left == Flow::Return ? Flow::Normal : left;
}

// A block in a dynamic-scope layer of its own, in a scope of its own when
// it binds names. Its value is its own: Null until one of its statements
// gives one, whatever the statements before it gave.
Flow run_do_block(const Block& block, EvalRuntime& runtime, Frame& frame, Value& value) {
    value = Value();
    SpecialPropsLayer layer(runtime);
    if (!block.own_scope)
        return run_do_list(block.list, runtime, frame, value);
    if (!frame.slots) {
        Frame inner(Environment::make(frame.scope), frame);
        Flow outcome = run_do_list(block.list, runtime, inner, value);
        return leave_handing_on(inner, value, outcome, [&](Flow flow) {
            return inner.leave_scope(runtime, inner.scope, flow);
        });
    }
    if (block.shape->with_cells) [[unlikely]] {
        frame.open_with_cells(runtime, *block.shape);
        Flow outcome = run_do_list(block.list, runtime, frame, value);
        return leave_handing_on(frame, value, outcome,
                                [&](Flow flow) { return frame.close_with_cells(runtime, flow); });
    }
    frame.open(*block.shape);
    Flow outcome = run_do_list(block.list, runtime, frame, value);
    return leave_handing_on(frame, value, outcome,
                            [&](Flow flow) { return frame.close(runtime, flow); });
}

} // namespace

namespace operations {

Result<Value> do_block(const Expr& node, EvalRuntime& runtime, Frame& frame) {
    Value value;
    if (run_do_block(*node.block, runtime, frame, value) == kFailed) [[unlikely]]
        return frame.failure->release_error();
    return value;
}

} // namespace operations

} // namespace tevo::lowered
