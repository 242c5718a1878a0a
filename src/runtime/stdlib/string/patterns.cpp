// The regular-expression functions: search, matches, replace and
// pattern_to_regexp. Every expression is compiled through the runtime's
// cache.

#include "common/text_limits.h"
#include "runtime/stdlib/sdk/regexes.h"
#include "runtime/stdlib/string/arguments.h"
#include "runtime/stdlib/string/functions.h"
#include "runtime/stdlib/string/replacement_template.h"
#include "runtime/value/records.h"

namespace tevo::stdlib::string {

namespace {

using CompiledPattern = std::shared_ptr<const CompiledRegex>;

// A pattern argument: a Regexp gives its own pattern and flags, any other
// value its display text as the pattern with no flags.
struct PatternArgument {
    std::string pattern;
    std::string flags;
};

Result<PatternArgument> pattern_argument(NativeRuntime& runtime, const Value& argument) {
    if (argument.is(Kind::Regexp))
        return PatternArgument{argument.regexp().pattern, argument.regexp().flags};
    return PatternArgument{TRY(runtime.render_value(argument)), std::string()};
}

// The pattern of the second argument, its flags followed by those of an
// optional argument at `flags_at`, compiled.
struct Compiled {
    CompiledPattern regex;
    bool global = false;
};

Result<Compiled> compile_with_flags(NativeRuntime& runtime, const Positional& arguments,
                                    size_t flags_at) {
    PatternArgument pattern = TRY(pattern_argument(runtime, arguments[1]));
    if (arguments.size() > flags_at)
        pattern.flags += TRY(text_argument(runtime, arguments[flags_at])).text();
    CompiledPattern regex = TRY(runtime.compile_regex(pattern.pattern, pattern.flags));
    return Compiled{std::move(regex), pattern.flags.find('g') != std::string::npos};
}

// Calls `each` with the captures of the first match, or of every match in
// turn; false when there is none.
template <typename Each>
Result<bool> for_each_match(const CompiledRegex& regex, std::string_view subject, bool global,
                            Each&& each) {
    RegexCaptures captures;
    if (!global) {
        if (!regex.find(subject, 0, captures))
            return false;
        TRY(each(captures));
        return true;
    }
    bool any = false;
    RegexMatches successive(regex, subject);
    while (successive.next(captures)) {
        TRY(each(captures));
        any = true;
    }
    return any;
}

// Fails when the result would be too large; the text is only matched,
// nothing is built.
Result<void> check_replaced_size(const CompiledRegex& regex, std::string_view subject, bool global,
                                 const ReplacementTemplate& expansion, size_t limit) {
    uint64_t size = subject.size();
    auto add = [&](const RegexCaptures& captures) -> Result<void> {
        size = size - (captures[0].end - captures[0].start) + expansion.expanded_size(captures);
        if (size > limit)
            return text_too_large("replace", limit);
        return {};
    };
    TRY(for_each_match(regex, subject, global, add));
    return {};
}

} // namespace

Result<Value> search(NativeRuntime& runtime, Positional& arguments) {
    Value text = TRY(text_argument(runtime, arguments[0]));
    Compiled compiled = TRY(compile_with_flags(runtime, arguments, 2));
    RegexCaptures captures;
    if (!compiled.regex->find(text.text(), 0, captures))
        return Value();
    return Value::string(captures[0].text(text.text()));
}

Result<Value> matches(NativeRuntime& runtime, Positional& arguments) {
    Value text = TRY(text_argument(runtime, arguments[0]));
    Compiled compiled = TRY(compile_with_flags(runtime, arguments, 2));
    return Value::boolean(compiled.regex->matches(text.text()));
}

// The replacement is converted before the pattern.
Result<Value> replace(NativeRuntime& runtime, Positional& arguments) {
    Value text = TRY(text_argument(runtime, arguments[0]));
    Value replacement = TRY(text_argument(runtime, arguments[2]));
    Compiled compiled = TRY(compile_with_flags(runtime, arguments, 3));
    const CompiledRegex& regex = *compiled.regex;
    std::string_view subject = text.text();
    ReplacementTemplate expansion = ReplacementTemplate::parse(replacement.text(), regex);

    // Only a text that could grow past the limit (a match at every place,
    // each group the whole text) is measured before it is built.
    uint64_t matches_at_most = compiled.global ? uint64_t{subject.size()} + 1 : 1;
    uint64_t largest = expansion.largest_size(subject.size());
    const size_t limit = runtime.largest_text();
    if (subject.size() > limit ||
        (largest > 0 && matches_at_most > (limit - subject.size()) / largest))
        TRY(check_replaced_size(regex, subject, compiled.global, expansion, limit));

    std::string result;
    size_t copied = 0; // what precedes it is in `result`
    auto replace_match = [&](const RegexCaptures& captures) -> Result<void> {
        const RegexSpan& whole = captures[0];
        // Made at the first match: a text without one comes back as it is.
        if (result.empty())
            result.reserve(subject.size() + subject.size() / 8 + expansion.expanded_size(captures));
        result.append(subject, copied, whole.start - copied);
        expansion.expand(subject, captures, result);
        copied = whole.end;
        return {};
    };
    if (!TRY(for_each_match(regex, subject, compiled.global, replace_match)))
        return text;
    result.append(subject, copied);
    return Value::string(std::move(result));
}

Result<Value> pattern_to_regexp(NativeRuntime& runtime, Positional& arguments) {
    Value text = TRY(text_argument(runtime, arguments[0]));
    bool ignore_case =
        arguments.size() > 1 && arguments[1].is(Kind::Boolean) && arguments[1].as_boolean();
    return Value::regexp(text.text(), ignore_case ? "i" : "");
}

} // namespace tevo::stdlib::string
