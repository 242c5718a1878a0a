// Template literals: literal text and the display text of each
// interpolated value, in order.

#include "runtime/eval/eval_runtime.h"

namespace tevo {

Result<std::string> EvalRuntime::render_template_parts(ast::List<ast::TemplatePart> parts,
                                                       const EnvRef& scope) {
    std::string text;
    for (const ast::TemplatePart& part : parts) {
        if (part.kind == ast::TemplatePart::Kind::Text) {
            text += part.value;
            continue;
        }
        // The first failure ends the template; no partial text escapes.
        Value value = TRY(eval_expression(part.expression, scope));
        text += TRY(render_value(value));
    }
    return text;
}

} // namespace tevo
