// Do-expressions: a block whose value is the value of the last statement
// that gave one. A `return` inside one ends the do-expression with that
// value and leaves a return pending for the function around it, which
// takes it at its next statement boundary wherever the do-expression sat
// (in a nested block, a loop, another do-expression); the pending return
// is kept apart from the value, so `return` and `return null` count too.

#include "runtime/eval/eval_runtime.h"
#include "runtime/eval/frame_guards.h"

#include <fmt/format.h>

namespace tevo {

using namespace ast;

std::optional<Value> EvalRuntime::take_pending_do_return() {
    return eval_state().functions.take_pending_return();
}

bool EvalRuntime::has_pending_do_return() const {
    return eval_state().functions.has_pending_return();
}

void EvalRuntime::drop_pending_do_return() {
    eval_state().functions.drop_pending_return();
}

Result<Value> EvalRuntime::eval_do_expression(const BlockStatement* block, const EnvRef& scope) {
    EnvRef block_scope = block->needs_lexical_scope ? Environment::make(scope) : scope;
    SpecialPropsLayer layer(*this);
    auto run = [&]() -> Result<Value> {
        Value value;
        for (const Stmt* statement : block->statements) {
            std::optional<Value> contribution =
                TRY(eval_statement_value_in_do(statement, block_scope));
            if (contribution)
                value = std::move(*contribution);
            if (has_pending_do_return())
                break;
            if (deferred_cleanup_due())
                TRY(run_deferred_cleanup());
        }
        return value;
    };
    if (!block->needs_lexical_scope)
        return run();
    return leave_scope(block_scope, run());
}

Result<std::optional<Value>> EvalRuntime::eval_statement_value_in_do(const Stmt* statement,
                                                                     const EnvRef& scope) {
    switch (statement->kind) {
    case StmtKind::Block:
        return std::optional<Value>(TRY(eval_do_expression(as<BlockStatement>(statement), scope)));
    case StmtKind::IfStatement: {
        auto* conditional = as<IfStatement>(statement);
        Value test = TRY(eval_expression(conditional->test, scope));
        if (TRY(value_is_truthy(test)))
            return std::optional<Value>(TRY(eval_do_expression(conditional->consequent, scope)));
        if (!conditional->alternate)
            return std::optional<Value>(Value());
        return eval_statement_value_in_do(conditional->alternate, scope);
    }
    case StmtKind::ExpressionStatement:
        return std::optional<Value>(
            TRY(eval_expression(as<ExpressionStatement>(statement)->expression, scope)));
    default: break;
    }
    ControlFlow outcome = TRY(eval_statement(statement, scope));
    switch (outcome.kind) {
    case ControlFlow::Kind::Normal: return std::optional<Value>();
    case ControlFlow::Kind::Return:
        eval_state().functions.set_pending_return(outcome.value);
        return std::optional<Value>(std::move(outcome.value));
    case ControlFlow::Kind::Continue:
    case ControlFlow::Kind::Break:
        return TevoCoreError::runtime("loop control escaped do expression");
    }
    return std::optional<Value>();
}

} // namespace tevo
