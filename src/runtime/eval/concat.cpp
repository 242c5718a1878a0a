// Concatenation "_": texts join as texts, byte strings as byte strings,
// and a String meets a BinaryString only when the bytes are ASCII. Every
// other pair joins the operands' text forms.

#include "common/number_text.h"
#include "common/text_limits.h"
#include "common/utf8.h"
#include "runtime/eval/binary_operators.h"
#include "runtime/eval/eval_runtime.h"

namespace tevo {

namespace {

Result<std::string> joined(std::string_view a, std::string_view b, size_t limit) {
    if (a.size() + b.size() > limit)
        return concatenation_too_large(limit);
    std::string out;
    out.reserve(a.size() + b.size());
    out += a;
    out += b;
    return out;
}

// Texts and numbers, the usual operands of text building, append their
// text forms directly; false leaves any other kind to the general
// conversion.
bool append_plain_text(std::string& out, const Value& value) {
    if (value.kind() == Kind::String) {
        out += value.text();
        return true;
    }
    if (value.kind() == Kind::Number) {
        append_number_text(out, value.as_number());
        return true;
    }
    return false;
}

} // namespace

Result<bool> runtime::append_in_place(EvalRuntime& runtime, Value& text, const Value& more) {
    if (text.kind() != Kind::String || (more.kind() != Kind::String && more.kind() != Kind::Number))
        return false;
    std::string number;
    std::string_view added =
        more.kind() == Kind::String ? more.text() : (number = number_text(more.as_number()));
    size_t limit = runtime.eval_state().policy.largest_text;
    if (text.text().size() + added.size() > limit)
        return concatenation_too_large(limit);
    return text.append_text_in_place(added);
}

Result<Value> EvalRuntime::concat_values(const Value& left, const Value& right) {
    const size_t limit = eval_state().policy.largest_text;
    const Kind l = left.kind();
    const Kind r = right.kind();
    if (l == Kind::String && r == Kind::String)
        return Value::string(TRY(joined(left.text(), right.text(), limit)));
    if ((l == Kind::String && r == Kind::BinaryString) ||
        (l == Kind::BinaryString && r == Kind::String)) {
        const Value& bytes = l == Kind::BinaryString ? left : right;
        if (!utf8::is_ascii(bytes.text()))
            return TevoCoreError::thrown("Cannot implicitly concatenate non-ASCII BinaryString");
        return Value::string(TRY(joined(left.text(), right.text(), limit)));
    }
    if (l == Kind::BinaryString && r == Kind::BinaryString)
        return Value::binary(TRY(joined(left.text(), right.text(), limit)));
    std::string text;
    if (!append_plain_text(text, left))
        text = TRY(value_to_operator_string(left));
    if (!append_plain_text(text, right))
        text += TRY(value_to_operator_string(right));
    if (text.size() > limit)
        return concatenation_too_large(limit);
    return Value::string(std::move(text));
}

} // namespace tevo
