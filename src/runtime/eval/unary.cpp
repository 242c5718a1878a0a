// Unary operators: negation, sign, complement and rounding on numbers; case
// mapping, length and typeof on texts and values; and the forms that work
// on their operand expression rather than its value: the reference `\`,
// prefix `++` and `--`, and `new`.

#include "common/text_case.h"
#include "common/utf8.h"
#include "front/operator_kernels.h"
#include "runtime/eval/eval_runtime.h"
#include "runtime/eval/unary_operators.h"
#include "runtime/value/function.h"
#include "runtime/value/integer_view.h"

#include <cmath>
#include <fmt/format.h>

namespace tevo {

using namespace ast;

namespace {

std::string complement_bytes(std::string_view bytes) {
    std::string out(bytes);
    for (char& c : out)
        c = static_cast<char>(~static_cast<unsigned char>(c));
    return out;
}

bool is_path_expression(const Expr* expression) {
    return is<Binary>(expression) && is_path_operator(as<Binary>(expression)->op);
}

} // namespace

Result<Value> EvalRuntime::eval_unary(const Unary* node, const EnvRef& scope) {
    const Expr* argument = node->argument;
    // The forms that take their operand as an expression.
    switch (node->op) {
    case UnaryOp::Reference: {
        if (is_path_expression(argument))
            return eval_path_ref(argument, scope);
        // Nothing is evaluated or checked now: reads evaluate the expression
        // in this scope, writes assign to it, each when the Ref is used. The
        // tree is never changed while it runs, so holding it keeps the
        // expression as it was.
        auto target = Ref<LvalueRef>::make();
        target->form = LvalueRef::Form::Expression;
        target->expression = argument;
        target->program = current_program();
        target->scope = scope;
        return Value::from(Kind::Ref, std::move(target));
    }
    case UnaryOp::PreIncrement:
    case UnaryOp::PreDecrement: {
        double step = node->op == UnaryOp::PreIncrement ? 1 : -1;
        if (is_path_expression(argument))
            return eval_path_update(argument, scope, true, step);
        return update_lvalue(argument, step, scope);
    }
    case UnaryOp::New: return eval_new_expression(node, scope);
    case UnaryOp::Unsupported:
        return TevoCoreError::runtime(
            fmt::format("unsupported unary operator '{}'", node->op_text.view()));
    default: break;
    }

    Value operand = TRY(eval_expression(argument, scope));
    return runtime::apply_unary(*this, node, operand);
}

Result<Value> runtime::apply_unary(EvalRuntime& runtime, const Unary* node, const Value& operand) {
    auto number = [&]() -> Result<double> {
        if (operand.is_number()) [[likely]]
            return operand.as_number();
        return runtime.value_to_number(operand);
    };
    switch (facts(node->op).kernel) {
    case OperatorKernel::Not: return Value::boolean(!TRY(runtime.value_is_truthy(operand)));
    case OperatorKernel::NumberFunction:
        return Value::number(number_function(node->op, TRY(number())));
    case OperatorKernel::TextCase:
    case OperatorKernel::Length: {
        // "length" counts the bytes of a BinaryString as evaluated.
        if (node->op == UnaryOp::Length && operand.is(Kind::BinaryString))
            return Value::number(static_cast<double>(operand.text().size()));
        std::string converted;
        if (!operand.is_string())
            converted = TRY(runtime.value_to_operator_string(operand));
        std::string_view source =
            operand.is_string() ? operand.text() : std::string_view(converted);
        if (node->op == UnaryOp::Upper)
            return Value::string(upper_case(source));
        if (node->op == UnaryOp::Lower)
            return Value::string(lower_case(source));
        if (operand.is_string())
            return Value::number(static_cast<double>(operand.character_count()));
        return Value::number(static_cast<double>(utf8::count_scalars(source)));
    }
    default: break;
    }
    switch (node->op) {
    case UnaryOp::Complement:
        // Only a BinaryString as evaluated is complemented byte by byte; one
        // behind a Ref or a storage form is taken as a number.
        if (operand.is(Kind::BinaryString))
            return Value::binary(complement_bytes(operand.text()));
        return Value::number(static_cast<double>(~runtime::int64_view(TRY(number()))));
    case UnaryOp::TypeOf: return Value::string(runtime.typeof_name(operand));
    default: break;
    }
    return TevoCoreError::runtime(
        fmt::format("unsupported unary operator '{}'", node->op_text.view()));
}

} // namespace tevo
