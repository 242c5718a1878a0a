// The try statement catches every error of its body; the try expression
// catches thrown errors only. The first matching clause runs in a scope of
// its own that binds the caught value under the clause's name, or `e`.

#include "common/names.h"
#include "runtime/eval/eval_runtime.h"
#include "runtime/object/object.h"

namespace tevo {

using namespace ast;

namespace {

Symbol catch_variable(const CatchClause& clause) {
    return clause.binding && clause.binding->name ? clause.binding->name : names().caught;
}

// The first clause that takes the error, with what it caught copied out.
const CatchClause* matching_clause(EvalRuntime& runtime, List<CatchClause> handlers,
                                   TevoCoreError& error, std::optional<CaughtError>& caught) {
    for (const CatchClause& clause : handlers) {
        if (!caught)
            caught = runtime.caught_error(error);
        if (runtime.catch_clause_matches(clause.binding, *caught))
            return runtime.eval_hooks().may_catch() ? &clause : nullptr;
    }
    return nullptr;
}

// The clause's scope, binding what was caught under its name (or `e`). A
// caught error ends whatever a do-expression's `return` had left pending
// in the statement that failed.
EnvRef bind_caught(EvalRuntime& runtime, const CatchClause& clause, CaughtError caught,
                   const EnvRef& scope) {
    runtime.drop_pending_do_return();
    EnvRef catch_scope = Environment::make(scope);
    catch_scope->define_with_storage(
        catch_variable(clause), runtime.make_catch_binding_value(clause.binding, std::move(caught)),
        true, false);
    return catch_scope;
}

} // namespace

Result<ControlFlow> EvalRuntime::eval_try_statement(const TryStatement* statement,
                                                    const EnvRef& scope) {
    Result<ControlFlow> body = eval_block(statement->body, scope);
    if (!body.is_error())
        return body;
    const CatchClause* clause = nullptr;
    std::optional<CaughtError> caught;
    {
        TevoCoreError error = body.release_error();
        clause = matching_clause(*this, statement->handlers, error, caught);
        if (!clause)
            return error;
        // The error goes here: its thrown value lives on in the binding
        // only, and goes when the clause's scope ends.
    }
    EnvRef catch_scope = bind_caught(*this, *clause, std::move(*caught), scope);
    return leave_scope(catch_scope, eval_block(clause->body, catch_scope));
}

Result<Value> EvalRuntime::eval_try_expression(const TryExpression* expression,
                                               const EnvRef& scope) {
    Result<Value> body = eval_do_expression(expression->body, scope);
    if (!body.is_error() || body.error().kind() != TevoCoreError::Kind::Thrown)
        return body;
    const CatchClause* clause = nullptr;
    std::optional<CaughtError> caught;
    {
        TevoCoreError error = body.release_error();
        clause = matching_clause(*this, expression->handlers, error, caught);
        if (!clause)
            return error;
    }
    EnvRef catch_scope = bind_caught(*this, *clause, std::move(*caught), scope);
    return leave_scope(catch_scope, eval_do_expression(clause->body, catch_scope));
}

} // namespace tevo
