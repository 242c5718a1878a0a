// The match operator's half of regular expressions: reading a pattern out of
// an operand, compiling it through the runtime's cache, and the match
// result (false, the captured texts, or one Array of them per match).

#include "runtime/eval/eval_runtime.h"
#include "runtime/regex/regex.h"
#include "runtime/value/records.h"

namespace tevo {

namespace {

// The captured texts of one match; a group that took no part gives "".
Value captures_array(std::string_view subject, const RegexCaptures& captures) {
    std::vector<Value> texts;
    texts.reserve(captures.size());
    for (const RegexSpan& span : captures)
        texts.push_back(Value::string(span.text(subject)));
    return make_array(Kind::Array, std::move(texts));
}

} // namespace

Result<std::shared_ptr<const CompiledRegex>> EvalRuntime::compile_regex(std::string_view pattern,
                                                                        std::string_view flags) {
    RegexCache& cache = eval_state().regexp_cache;
    if (std::shared_ptr<const CompiledRegex> cached = cache.find(pattern, flags))
        return cached;
    std::shared_ptr<const CompiledRegex> compiled =
        TRY(CompiledRegex::compile(pattern, CompiledRegex::options_for_flags(flags)));
    cache.insert(pattern, flags, compiled);
    return compiled;
}

Result<EvalRuntime::RegexOperand> EvalRuntime::coerce_regex_operand(const Value& value) {
    Value plain = TRY(deref_value(value));
    if (plain.is(Kind::Regexp))
        return RegexOperand{plain.regexp().pattern, plain.regexp().flags};
    return RegexOperand{TRY(value_to_operator_string(plain)), std::string()};
}

Result<Value> EvalRuntime::eval_regex_match(std::string_view subject, const Value& pattern) {
    RegexOperand operand = TRY(coerce_regex_operand(pattern));
    std::shared_ptr<const CompiledRegex> regex = TRY(compile_regex(operand.pattern, operand.flags));

    RegexCaptures captures;
    // "contains no match of X" answers with one empty text, whatever the
    // flags and however many groups X has.
    if (regex->is_absence_form()) {
        if (!regex->find(subject, 0, captures))
            return Value::boolean(false);
        return make_array(Kind::Array, {Value::string("")});
    }
    if (operand.flags.find('g') == std::string::npos) {
        if (!regex->find(subject, 0, captures))
            return Value::boolean(false);
        return captures_array(subject, captures);
    }

    std::vector<Value> matches;
    RegexMatches successive(*regex, subject);
    while (successive.next(captures))
        matches.push_back(captures_array(subject, captures));
    if (matches.empty())
        return Value::boolean(false);
    return make_array(Kind::Array, std::move(matches));
}

} // namespace tevo
