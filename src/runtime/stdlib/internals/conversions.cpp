// The conversions: texts and byte strings for the global builtins, and the
// converters behind the conversion protocol.

#include "common/utf8.h"
#include "runtime/stdlib/internals/internals.h"
#include "runtime/value/records.h"

namespace tevo::stdlib::internals {

// A BinaryString passes through unchanged; any other value is rendered to text and the bytes of
// that text are kept.
Result<Value> to_binary(CodeRuntime& runtime, Positional& arguments) {
    if (arguments[0].is(Kind::BinaryString))
        return arguments[0];
    return Value::binary(TRY(runtime.render_value(arguments[0])));
}

Result<Value> to_string(CodeRuntime& runtime, Positional& arguments) {
    if (arguments[0].is(Kind::BinaryString)) {
        std::string_view bytes = arguments[0].text();
        // Bytes become a String only if they decode: a lone 0xFF byte is an error, not a
        // replacement character.
        if (!utf8::is_valid(bytes))
            return TevoCoreError::runtime("BinaryString is not valid UTF-8");
        return Value::string(bytes);
    }
    return Value::string(TRY(runtime.render_value(arguments[0])));
}

Result<Value> to_String(CodeRuntime& runtime, Positional& arguments) {
    // Uses the operator conversion, not the rendering `to_string` uses, and has no branch of its
    // own for a BinaryString.
    return Value::string(TRY(runtime.value_to_operator_string(arguments[0])));
}

Result<Value> to_Number(CodeRuntime& runtime, Positional& arguments) {
    return Value::number(TRY(runtime.value_to_number(arguments[0])));
}

Result<Value> to_Boolean(CodeRuntime& runtime, Positional& arguments) {
    return Value::boolean(TRY(runtime.value_is_truthy(arguments[0])));
}

Result<Value> to_Regexp(CodeRuntime& runtime, Positional& arguments) {
    // An existing Regexp is returned as it is, flags included; only converted text gets empty
    // flags.
    if (arguments[0].is(Kind::Regexp))
        return arguments[0];
    std::string pattern = TRY(runtime.value_to_operator_string(arguments[0]));
    // The compiled form is dropped: this call is here so that a bad pattern fails now, before a
    // Regexp value is made from it.
    TRY(runtime.compile_regex(pattern, ""));
    return Value::regexp(pattern, "");
}

Result<Value> to_Regexp_with_flags(CodeRuntime& runtime, Positional& arguments) {
    // Only the pattern of an existing Regexp is taken; its flags give way to the second argument.
    // Pattern `a+` with flags `i`, given an empty second argument, becomes `a+` with no flags.
    std::string pattern = arguments[0].is(Kind::Regexp)
                              ? arguments[0].regexp().pattern
                              : TRY(runtime.value_to_operator_string(arguments[0]));
    std::string flags = TRY(runtime.value_to_operator_string(arguments[1]));
    TRY(runtime.compile_regex(pattern, flags));
    return Value::regexp(pattern, flags);
}

} // namespace tevo::stdlib::internals
