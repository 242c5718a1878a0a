// Template literals: literal text and the display text of each
// interpolated value, in order.

#include "runtime/eval/template_text.h"

namespace tevo {

Result<std::string> EvalRuntime::render_template_parts(ast::List<ast::TemplatePart> parts,
                                                       const EnvRef& scope) {
    return runtime::template_text(
        *this, parts, [&](size_t i) { return eval_expression(parts[i].expression, scope); });
}

} // namespace tevo
