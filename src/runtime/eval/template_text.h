#pragma once

// The text of a template (a template literal, a regex literal with
// interpolations), for both evaluators, which each evaluate the parts
// their own way: texts as written, each expression's value rendered, in
// order; the first failure ends the template and no partial text escapes.

#include "front/ast.h"
#include "runtime/eval/eval_runtime.h"

#include <string>

namespace tevo::runtime {

// `evaluate(i)` gives the value of the i-th part, an expression.
template <typename Evaluate>
Result<std::string> template_text(EvalRuntime& runtime, ast::List<ast::TemplatePart> parts,
                                  Evaluate evaluate) {
    std::string text;
    for (size_t i = 0; i < parts.size(); ++i) {
        const ast::TemplatePart& part = parts[i];
        if (part.kind == ast::TemplatePart::Kind::Text) {
            text += part.value;
            continue;
        }
        Value value = TRY(evaluate(i));
        text += TRY(runtime.render_value(value));
    }
    return text;
}

} // namespace tevo::runtime
