// The replacement of `target ~= pattern -> replacement`: the first match of
// the pattern in the target's text, or with the flag "g" every match, is
// replaced by the text of the replacement expression, evaluated once per
// match with the match's captures bound to `m`. The caller stores the
// result; nothing is written here.

#include "common/names.h"
#include "runtime/eval/eval_runtime.h"
#include "runtime/regex/regex.h"
#include "runtime/value/records.h"

namespace tevo {

using namespace ast;

namespace {

TevoCoreError malformed_replacement() {
    return TevoCoreError::runtime("~= expects a regexp -> replacement expression");
}

// `m`: the whole match, then every group; "" for a group that took no part.
Value captures_array(std::string_view subject, const RegexCaptures& captures) {
    std::vector<Value> texts;
    texts.reserve(captures.size());
    for (const RegexSpan& span : captures)
        texts.push_back(Value::string(span.text(subject)));
    return make_array(Kind::Array, std::move(texts));
}

} // namespace

Result<EvalRuntime::ReplacementOperand> EvalRuntime::eval_replacement_operand(const Expr* right,
                                                                              const EnvRef& scope) {
    if (!is<Binary>(right) || as<Binary>(right)->op != BinaryOp::Replacement)
        return malformed_replacement();
    const auto* arrow = as<Binary>(right);
    Value pattern = TRY(eval_expression(arrow->left, scope));
    Result<RegexOperand> operand = coerce_regex_operand(pattern);
    if (operand.is_error())
        return malformed_replacement();
    return ReplacementOperand{arrow, operand.release_value()};
}

Result<Value> EvalRuntime::apply_regex_replacement(const Value& current, const Expr* right,
                                                   const EnvRef& scope) {
    std::string subject = TRY(value_to_operator_string(current));
    // Named, not a structured binding: clang 14 (the fuzzing build) lets
    // no lambda capture one.
    ReplacementOperand replacement_operand = TRY(eval_replacement_operand(right, scope));
    const Binary* arrow = replacement_operand.arrow;
    const RegexOperand& operand = replacement_operand.pattern;
    std::shared_ptr<const CompiledRegex> regex = TRY(compile_regex(operand.pattern, operand.flags));
    const bool global = operand.flags.find('g') != std::string::npos;

    std::string result;
    size_t position = 0; // the end of the last match: what precedes it is in `result`
    auto replace = [&](const RegexCaptures& captures) -> Result<void> {
        const RegexSpan& whole = captures[0];
        result.append(subject, position, whole.start - position);
        // Each replacement sees its own `m`; a write to it stays there.
        EnvRef match_scope = Environment::make(scope);
        match_scope->define_with_storage(names().match, captures_array(subject, captures), true,
                                         false);
        Result<Value> replacement = eval_expression(arrow->right, match_scope);
        match_scope->release_if_only_self_held();
        Value value = TRY(std::move(replacement));
        result += TRY(render_value(value));
        position = whole.end;
        return {};
    };

    RegexCaptures captures;
    if (!global) {
        if (regex->find(subject, 0, captures))
            TRY(replace(captures));
    } else {
        // Matches come as iteration gives them: after an empty match the
        // search goes on one character further, so a pattern that can match
        // the empty text replaces between every character.
        RegexMatches matches(*regex, subject);
        while (matches.next(captures))
            TRY(replace(captures));
    }
    result.append(subject, position);
    return Value::string(std::move(result));
}

} // namespace tevo
