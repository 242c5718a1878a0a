// The method-name operand of "can": a bare name or a string literal is the
// name as written; anything else names the method by its value's text.

#include "runtime/eval/eval_runtime.h"

namespace tevo {

Result<std::string> EvalRuntime::member_name_operand(const ast::Expr* operand,
                                                     const EnvRef& scope) {
    if (ast::is<ast::Identifier>(operand))
        return ast::as<ast::Identifier>(operand)->name.str();
    if (ast::is<ast::StringLiteral>(operand))
        return std::string(ast::as<ast::StringLiteral>(operand)->value);
    Value value = TRY(eval_expression(operand, scope));
    return render_value(value);
}

} // namespace tevo
