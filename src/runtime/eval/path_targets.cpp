// Path expressions as targets: assignment, references and `++`/`--`. The
// path operand is evaluated and resolved before the data expression.

#include "runtime/eval/eval_runtime.h"
#include "runtime/value/records.h"

#include <fmt/format.h>

namespace tevo {

using namespace ast;

namespace {

enum class PathForm : uint8_t { First, All, Maybe };

// The operands, evaluated once. An update makes two method calls, a read and a write, and both use
// these values, so side effects in the operand expressions do not happen twice.
struct PathTarget {
    Value path;
    Value subject;
    PathForm form;
};

// Both operands, the path first; the operator is checked after them.
Result<PathTarget> evaluate_target(EvalRuntime& runtime, const Binary* node, const EnvRef& scope) {
    // If the path fails to evaluate or resolve, the data expression is never run.
    Value operand = TRY(runtime.eval_expression(node->right, scope));
    Value path = TRY(runtime.resolve_path_operand(operand));
    Value subject = TRY(runtime.eval_expression(node->left, scope));
    PathForm form;
    switch (node->op) {
    case BinaryOp::Path: form = PathForm::First; break;
    case BinaryOp::PathAll: form = PathForm::All; break;
    case BinaryOp::PathMaybe: form = PathForm::Maybe; break;
    default:
        return TevoCoreError::runtime(
            fmt::format("unsupported path operator '{}'", node->op_text.view()));
    }
    return PathTarget{std::move(path), std::move(subject), form};
}

// Accepts any expression but rejects those that are not binary before evaluating anything. A
// binary node with another operator passes this check and is refused by the overload above, after
// its operands have run.
Result<PathTarget> evaluate_target(EvalRuntime& runtime, const Expr* expression,
                                   const EnvRef& scope) {
    if (!is<Binary>(expression))
        return TevoCoreError::runtime("expected path expression");
    return evaluate_target(runtime, as<Binary>(expression), scope);
}

// The method of the form among three, in the order `@`, `@@`, `@?`.
std::string_view by_form(PathForm form, std::string_view first, std::string_view all,
                         std::string_view maybe) {
    return form == PathForm::First ? first : form == PathForm::All ? all : maybe;
}

Result<Value> call(EvalRuntime& runtime, const Value& path, std::string_view method,
                   Positional arguments) {
    return runtime.call_method_named(path, method, CallArguments{std::move(arguments), {}});
}

// Lets `++` and `--` start from nothing: a null old value counts as 0, so an increment by 1 stores
// 1. Only the `@` form uses this.
Result<double> number_or_zero(EvalRuntime& runtime, const Value& value) {
    if (value.is_null())
        return 0.0;
    return runtime.value_to_number(value);
}

// Reads the first match, adds `delta` and assigns the sum with ":=". With an old value of 4 and a
// delta of 1, 5 is written; the prefix form returns 5, the postfix form 4. The postfix result is
// the value as read, so a null comes back as null and not as 0.
Result<Value> update_first(EvalRuntime& runtime, PathTarget& target, bool prefix, double delta) {
    Value old = TRY(call(runtime, target.path, "first", {target.subject, Value()}));
    Value updated = Value::number(TRY(number_or_zero(runtime, old)) + delta);
    TRY(call(runtime, target.path, "assign_first", {target.subject, updated, Value::string(":=")}));
    return prefix ? updated : old;
}

// Updates every match through one read and one write. For matches [1, 2] and a delta of 1,
// assign_all receives [2, 3], in the order of the query's result; the prefix form returns that
// Array, the postfix form one of the old items.
Result<Value> update_all(EvalRuntime& runtime, PathTarget& target, bool prefix, double delta) {
    Value list = TRY(call(runtime, target.path, "query", {target.subject}));
    // A query may answer with a Cell; its content is taken out first, since the kind check below
    // accepts only the two Array kinds.
    if (list.is(Kind::Cell))
        list = Value(cell_content(list));
    if (!list.is(Kind::Array) && !list.is(Kind::ReadOnlyArray))
        return TevoCoreError::runtime("@@ query did not return an Array");
    ArrayItems old_items = array_items(list);
    std::vector<Value> new_items;
    new_items.reserve(old_items.size());
    // All items are converted before anything is assigned, so one that cannot become a number ends
    // the update with no write made. Unlike number_or_zero, this has no special case for null.
    for (const Value& item : old_items)
        new_items.push_back(Value::number(TRY(runtime.value_to_number(item)) + delta));
    Value updated = make_array(Kind::Array, std::move(new_items));
    TRY(call(runtime, target.path, "assign_all", {target.subject, updated, Value::string(":=")}));
    return prefix ? updated : make_array(Kind::Array, std::move(old_items));
}

// Answers whether there was something to update, not the old or new value, which is why it takes
// no `prefix`. Without a match it returns false and assigns nothing.
Result<Value> update_maybe(EvalRuntime& runtime, PathTarget& target, double delta) {
    Value found = TRY(call(runtime, target.path, "exists", {target.subject}));
    if (!found.is_truthy())
        return Value::boolean(false);
    // The path object adds or subtracts itself.
    Value op = Value::string(delta < 0 ? "-=" : "+=");
    // Only the sign of `delta` counts here, the amount being fixed at 1: a delta of -1 becomes
    // "-=" with 1, not "+=" with -1.
    TRY(call(runtime, target.path, "assign_maybe", {target.subject, Value::number(1), op}));
    return Value::boolean(true);
}

} // namespace

// `value` arrives already evaluated, so the path and data expressions run after it. The operator
// is passed on as text, leaving compound assignment to the path object, with `weak` as a fourth
// argument that the updates above do not send.
Result<Value> EvalRuntime::assign_path_target(const Binary* path_expression,
                                              std::string_view assign_op, Value value, bool weak,
                                              const EnvRef& scope) {
    PathTarget target = TRY(evaluate_target(*this, path_expression, scope));
    std::string_view method = by_form(target.form, "assign_first", "assign_all", "assign_maybe");
    return call(*this, target.path, method,
                {target.subject, std::move(value), Value::string(assign_op), Value::boolean(weak)});
}

// Takes the reference from the path object's own ref method for the form; no value is read here.
Result<Value> EvalRuntime::eval_path_ref(const Expr* expression, const EnvRef& scope) {
    PathTarget target = TRY(evaluate_target(*this, expression, scope));
    return call(*this, target.path, by_form(target.form, "ref_first", "ref_all", "ref_maybe"),
                {target.subject});
}

Result<Value> EvalRuntime::eval_path_update(const Expr* expression, const EnvRef& scope,
                                            bool prefix, double delta) {
    PathTarget target = TRY(evaluate_target(*this, expression, scope));
    switch (target.form) {
    case PathForm::First: return update_first(*this, target, prefix, delta);
    case PathForm::All: return update_all(*this, target, prefix, delta);
    case PathForm::Maybe: return update_maybe(*this, target, delta);
    }
    // Not reached with the three forms evaluate_target can produce; it gives the function a return
    // on every path.
    return Value();
}

} // namespace tevo
