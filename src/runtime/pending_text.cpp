// Templates, collection elements, operand text and regular expressions,
// completed in their own files.

#include "runtime/runtime.h"

namespace tevo {

namespace {
// The conversion to std::string comes first because two char pointers cannot be joined with +.
TevoCoreError not_yet(const char* what) { return TevoCoreError::runtime(std::string(what) + " is not supported yet"); }
} // namespace

// Parts are handled in list order, and the first one that fails ends the call, dropping the text
// built so far. Text `n=`, an expression rendered as `3` and text `;` give `n=3;`; an empty list
// gives an empty string.
Result<std::string> Runtime::render_template_parts(ast::List<ast::TemplatePart> parts, const EnvRef& scope) {
    std::string text;
    for (const ast::TemplatePart& part : parts) {
        if (part.kind == ast::TemplatePart::Kind::Text) {
            text += part.value;
        } else {
            Value value = TRY(eval_expression(part.expression, scope));
            text += TRY(render_value(value));
        }
    }
    return text;
}

// The result depends on the elements and the scope alone: the optional number and the kind are not
// looked at.
Result<std::vector<Value>> Runtime::eval_collection_elements(ast::List<ast::Expr*> elements, std::optional<uint64_t>,
                                                             const EnvRef& scope, Kind) {
    return eval_arguments(elements, scope);
}

Result<std::string> Runtime::member_name_operand(const ast::Expr*, const EnvRef&) { return not_yet("member names"); }

Result<std::shared_ptr<const CompiledRegex>> Runtime::compile_regex(std::string_view, std::string_view) {
    return not_yet("regular expressions");
}
Result<Value> Runtime::eval_regex_match(std::string_view, const Value&) { return not_yet("regular expressions"); }
Result<Runtime::RegexOperand> Runtime::coerce_regex_operand(const Value&) { return not_yet("regular expressions"); }

} // namespace tevo
