// The try statement catches every error of its body and a Throw outcome
// passed on to it; the try expression catches thrown errors only. The
// first matching clause runs in a scope of its own that binds the caught
// value under the clause's name, or `e`.

#include "runtime/runtime_inner.h"

namespace tevo {

using namespace ast;

namespace {

Symbol catch_variable(const CatchClause& clause) {
    static const Symbol default_name = Symbol::intern("e");
    return clause.binding && clause.binding->name ? clause.binding->name : default_name;
}

} // namespace

Result<ControlFlow> Runtime::eval_try_statement(const TryStatement* statement,
                                                const EnvRef& scope) {
    Result<ControlFlow> body = eval_block(statement->body, scope);
    if (!body.is_error())
        return body;

    TevoCoreError error = body.release_error();
    std::string text;
    std::optional<Value> value;
    if (error.kind() == TevoCoreError::Kind::Thrown) {
        text = error.message();
        value = lookup_thrown_value(error);
    } else {
        text = error.display();
    }
    for (const CatchClause& clause : statement->handlers) {
        if (!catch_clause_matches(clause.binding, text, value))
            continue;
        // A caught error ends whatever a do-expression's `return` had left
        // pending in the statement that failed.
        inner().functions.drop_pending_return();
        EnvRef catch_scope = Environment::make(scope);
        catch_scope->define_with_storage(catch_variable(clause),
                                         make_catch_binding_value(clause.binding, text, value),
                                         true, false);
        return eval_block(clause.body, catch_scope);
    }
    return error;
}

Result<Value> Runtime::eval_try_expression(const TryExpression* expression, const EnvRef& scope) {
    Result<Value> body = eval_do_expression(expression->body, scope);
    if (!body.is_error() || body.error().kind() != TevoCoreError::Kind::Thrown)
        return body;
    TevoCoreError error = body.release_error();
    std::optional<Value> value = lookup_thrown_value(error);
    for (const CatchClause& clause : expression->handlers) {
        if (!catch_clause_matches(clause.binding, error.message(), value))
            continue;
        inner().functions.drop_pending_return();
        EnvRef catch_scope = Environment::make(scope);
        catch_scope->define_with_storage(
            catch_variable(clause),
            make_catch_binding_value(clause.binding, error.message(), value), true, false);
        return eval_do_expression(clause.body, catch_scope);
    }
    return error;
}

} // namespace tevo
