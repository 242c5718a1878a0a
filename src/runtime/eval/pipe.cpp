// The pipes: "|>" hands its left operand's value to the right operand as
// the topic ^^, "<|" its right operand's value to the left one. The topic
// lives in a scope of its own, a child of the scope the pipe is evaluated
// in, so it is gone once the pipe is done.

#include "common/names.h"
#include "runtime/eval/binary_operators.h"

namespace tevo::runtime {

using namespace ast;

namespace {} // namespace

Result<Value> eval_pipe(EvalRuntime& runtime, const Binary* node, const EnvRef& scope) {
    const bool forward = node->op == BinaryOp::PipeForward;
    const Expr* source = forward ? node->left : node->right;
    const Expr* stage = forward ? node->right : node->left;
    Value topic = TRY(runtime.eval_expression(source, scope));
    EnvRef topic_scope = Environment::make(scope);
    topic_scope->define_with_storage(names().topic, std::move(topic), false, false);
    Result<Value> result = runtime.eval_expression(stage, topic_scope);
    // A closure made in the stage and bound there would keep the scope
    // alive through a cycle of its own.
    topic_scope->release_if_only_self_held();
    return result;
}

} // namespace tevo::runtime
