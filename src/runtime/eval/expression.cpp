// The one recursive entry of expression evaluation: a switch on the node
// kind that computes names, literals, conditionals, member access and calls
// itself and hands every other form to the operation that owns it.

#include "common/names.h"
#include "front/number.h"
#include "runtime/eval/collection_literals.h"
#include "runtime/eval/eval_runtime.h"
#include "runtime/eval/frame_guards.h"
#include "runtime/eval/name_place.h"
#include "runtime/value/function.h"
#include "runtime/value/records.h"

#include <fmt/format.h>

namespace tevo {

using namespace ast;

namespace {

// Out of line, so that the message's formatting buffer takes no room in
// the frame of this recursion.
[[gnu::cold, gnu::noinline]] TevoCoreError invalid_number_literal(std::string_view text) {
    return TevoCoreError::runtime(fmt::format("invalid number literal '{}'", text));
}

} // namespace

// The commonest forms are computed here and the others out of line: this
// frame is on the stack at every level of a nested expression, and of code
// that evals code, so it holds the locals of the commonest forms only.
Result<Value> EvalRuntime::eval_expression(const Expr* expression, const EnvRef& scope) {
    // A kind with no case here drops out of the switch to the "unknown expression" error at the
    // end. A new kind therefore needs a case here, and a second one in eval_other_expression if it
    // is handed on there.
    switch (expression->kind) {
    case ExprKind::Identifier: {
        auto* identifier = as<Identifier>(expression);
        // Tested before the lookup, so a binding of the same name in scope is not consulted on
        // this path.
        if (identifier->name == names().system)
            return eval_hooks().current_system_value();
        // Only the value matters here; whatever position holds after the call is dropped.
        uint32_t position = kNoPosition;
        return name_value(*this, *scope, identifier->binding_depth, identifier->name, position);
    }
    case ExprKind::NumberLiteral: {
        auto* literal = as<NumberLiteral>(expression);
        // With converts set, the node already carries the number. Otherwise the text is parsed on
        // each evaluation, and bad text is an error only when the literal is actually reached.
        if (literal->converts)
            return Value::number(literal->number);
        double number = 0;
        if (!parse_number_literal(literal->value, number))
            return invalid_number_literal(literal->value);
        return Value::number(number);
    }
    case ExprKind::StringLiteral: return Value::string(as<StringLiteral>(expression)->value);
    case ExprKind::BinaryStringLiteral:
        return Value::binary(as<BinaryStringLiteral>(expression)->bytes);
    case ExprKind::BooleanLiteral: return Value::boolean(as<BooleanLiteral>(expression)->value);
    case ExprKind::NullLiteral: return Value();
    case ExprKind::Unary: return eval_unary(as<Unary>(expression), scope);
    case ExprKind::Binary: return eval_binary(as<Binary>(expression), scope);
    case ExprKind::Ternary: {
        auto* ternary = as<Ternary>(expression);
        // Only the chosen branch is evaluated, so side effects and errors of the other never
        // happen. The truth test has its own TRY because it can fail too.
        Value test = TRY(eval_expression(ternary->test, scope));
        bool truth = TRY(value_is_truthy(test));
        return eval_expression(truth ? ternary->consequent : ternary->alternate, scope);
    }
    case ExprKind::Assignment: {
        auto* assignment = as<Assignment>(expression);
        // The right side of a replacement is passed on as a node, not evaluated to a value first
        // as it is for the other operators.
        if (assignment->op == AssignOp::Replace) {
            // A path target has to leave here: the steps below would read it as an ordinary binary
            // expression and then store to it as an ordinary lvalue.
            if (is<Binary>(assignment->left) &&
                is_path_operator(as<Binary>(assignment->left)->op)) {
                const auto* path = as<Binary>(assignment->left);
                Value payload = TRY(build_path_regex_payload(assignment->right, scope));
                return assign_path_target(path, "~=", std::move(payload), false, scope);
            }
            // The replacement works on the current value, so the read comes first. An error in the
            // read or in the replacement returns before anything is stored.
            Value current = TRY(eval_expression(assignment->left, scope));
            Value replaced = TRY(apply_regex_replacement(current, assignment->right, scope));
            return assign_lvalue(assignment->left, std::move(replaced), false, scope);
        }
        // The right side is complete before assign sees the target, so its side effects come first
        // and its failure leaves the target unassigned.
        Value right = TRY(eval_expression(assignment->right, scope));
        return assign(assignment, std::move(right), scope);
    }
    case ExprKind::Call: {
        auto* call = as<Call>(expression);
        // A member call passes its object on unevaluated, together with the member name. The
        // general path below hands over only a callee value and arguments, so the receiver would
        // not reach the call.
        if (is<MemberAccess>(call->callee)) {
            auto* member = as<MemberAccess>(call->callee);
            return invoke_method_expression(member->object, member->member, call->arguments, scope);
        }
        // The callee is evaluated before the arguments; if it fails, no argument runs.
        Value callee = TRY(eval_expression(call->callee, scope));
        CallArguments arguments = TRY(eval_call_arguments(call->arguments, scope));
        return with_current_env(scope, std::move(callee), std::move(arguments));
    }
    case ExprKind::MemberAccess: {
        auto* member = as<MemberAccess>(expression);
        // Chains unwind through this recursion: for a.b.c the object is the node a.b, whose own
        // object a is evaluated first.
        Value object = TRY(eval_expression(member->object, scope));
        return eval_member_access(std::move(object), member->member);
    }
    case ExprKind::Index: {
        auto* index = as<Index>(expression);
        Value object = TRY(eval_expression(index->object, scope));
        Value position = TRY(eval_expression(index->index, scope));
        return eval_index(object, position);
    }
    case ExprKind::Lambda:
    case ExprKind::FunctionExpression: return make_closure(expression, scope);
    // Each kind listed here must have a case in eval_other_expression, or it ends in that
    // function's "unknown expression" error.
    case ExprKind::RegexLiteral:
    case ExprKind::ArrayLiteral:
    case ExprKind::BagLiteral:
    case ExprKind::SetLiteral:
    case ExprKind::DictLiteral:
    case ExprKind::PairListLiteral:
    case ExprKind::TemplateLiteral:
    case ExprKind::DefinedOr:
    case ExprKind::DynamicMemberCall:
    case ExprKind::Slice:
    case ExprKind::DictAccess:
    case ExprKind::PostfixUpdate:
    case ExprKind::LetExpression:
    case ExprKind::DoExpression:
    case ExprKind::TryExpression:
    case ExprKind::AwaitExpression:
    case ExprKind::SpawnExpression:
    case ExprKind::SuperCall: return eval_other_expression(expression, scope);
    }
    return TevoCoreError::runtime("unknown expression");
}

// Kept out of line because inlining would add these cases' strings, argument lists and update
// records to every level of eval_expression. Nested operands go back through eval_expression.
[[gnu::noinline]] Result<Value> EvalRuntime::eval_other_expression(const Expr* expression,
                                                                   const EnvRef& scope) {
    switch (expression->kind) {
    case ExprKind::RegexLiteral: {
        auto* literal = as<RegexLiteral>(expression);
        // A literal with parts has its pattern rendered anew on each evaluation, since the parts
        // can depend on the scope; literal->pattern is not used then.
        if (!literal->parts.empty()) {
            std::string pattern = TRY(render_template_parts(literal->parts, scope));
            return Value::regexp(pattern, literal->flags.view());
        }
        // The result is dropped, so within this function only an error matters: it ends the
        // evaluation before the regexp value is built.
        if (literal->cache_key && compile_options().optimization.enables(4))
            TRY(compile_regex(literal->pattern, literal->flags.view()));
        return Value::regexp(literal->pattern, literal->flags.view());
    }
    case ExprKind::ArrayLiteral:
    case ExprKind::BagLiteral: {
        // Both kinds share the ArrayLiteral node type, so the cast is the same for both, and array
        // or bag must be read from expression->kind.
        auto* literal = static_cast<const ArrayLiteral*>(expression);
        Kind kind = expression->kind == ExprKind::ArrayLiteral ? Kind::Array : Kind::Bag;
        return runtime::array_literal(
            kind,
            TRY(eval_collection_elements(literal->elements, literal->capacity_hint, scope, kind)));
    }
    case ExprKind::SetLiteral: {
        auto* literal = as<SetLiteral>(expression);
        return runtime::set_literal(TRY(
            eval_collection_elements(literal->elements, literal->capacity_hint, scope, Kind::Set)));
    }
    case ExprKind::DictLiteral: {
        auto* literal = as<DictLiteral>(expression);
        // The lambdas capture the local literal and the scope by reference, so they may be called
        // only while this call is running. Each evaluates the key or value of entry i on request.
        return runtime::dict_literal(
            *literal, [&](size_t i) { return eval_dict_key(literal->entries[i].key, scope); },
            [&](size_t i) { return eval_expression(literal->entries[i].value, scope); });
    }
    case ExprKind::PairListLiteral: {
        auto* literal = as<PairListLiteral>(expression);
        return runtime::pair_list_literal(
            *literal, [&](size_t i) { return eval_dict_key(literal->entries[i].key, scope); },
            [&](size_t i) { return eval_expression(literal->entries[i].value, scope); });
    }
    case ExprKind::TemplateLiteral:
        return Value::string(
            TRY(render_template_parts(as<TemplateLiteral>(expression)->parts, scope)));
    case ExprKind::DefinedOr: {
        auto* defined_or = as<DefinedOr>(expression);
        Value left = TRY(eval_expression(defined_or->left, scope));
        // The test is for nullish, not for truth as in the ternary. The right side is evaluated
        // only when it holds; otherwise the left value, already computed, is the result.
        if (TRY(value_is_nullish_inner(left, 0)))
            return eval_expression(defined_or->right, scope);
        return left;
    }
    case ExprKind::DynamicMemberCall: {
        auto* call = as<DynamicMemberCall>(expression);
        Value object = TRY(eval_expression(call->object, scope));
        Value member = TRY(eval_expression(call->member, scope));
        // A method value contributes only its name and is not itself passed to call_method; any
        // other value is rendered to text and used as the name. This is settled before the
        // arguments are evaluated.
        std::string name = member.is(Kind::Method) ? member.as<MethodValue>()->name.str()
                                                   : TRY(render_value(member));
        CallArguments arguments = TRY(eval_call_arguments(call->arguments, scope));
        return call_method(std::move(object), MethodName(name), std::move(arguments));
    }
    case ExprKind::Slice: {
        auto* slice = as<Slice>(expression);
        Value object = TRY(eval_expression(slice->object, scope));
        // An omitted bound becomes null, so eval_slice receives the same for a missing bound as
        // for one written as null.
        Value start = TRY(eval_optional_expr(slice->start, scope));
        Value end = TRY(eval_optional_expr(slice->end, scope));
        return eval_slice(object, start, end);
    }
    case ExprKind::DictAccess: {
        auto* access = as<DictAccess>(expression);
        Value object = TRY(eval_expression(access->object, scope));
        // The container is dereferenced before the key is evaluated, so a failure here leaves the
        // key's side effects undone.
        Value container = TRY(deref_value(std::move(object)));
        KeyText key = TRY(eval_dict_key(access->key, scope));
        return eval_dict_access(container, key);
    }
    case ExprKind::PostfixUpdate: {
        auto* update = as<PostfixUpdate>(expression);
        // The step carries the direction: decrementing a target that holds 5 passes -1, and the
        // expression still yields 5.
        double step = update->is_increment ? 1 : -1;
        if (is<Binary>(update->argument) && is_path_operator(as<Binary>(update->argument)->op))
            return eval_path_update(update->argument, scope, false, step);
        // One evaluation of the target (its container, its index) gives both
        // the old value, the result here, and the place of the store.
        LvalueUpdate updated = TRY(update_lvalue_with_old(update->argument, step, scope));
        // A member of a local is not moved implicitly on return, so without std::move the old
        // value would be copied.
        return std::move(updated.old_value);
    }
    case ExprKind::LetExpression: {
        auto* let = as<LetExpression>(expression);
        // Unlike the let statement, the expression checks no declared type.
        Value value = TRY(eval_optional_expr(let->init, scope));
        // The name is defined in the scope passed in, with no new one opened, so it outlives this
        // expression. Without an initializer it is bound to null. The value is not moved, because
        // it is also the result.
        scope->define_with_storage(let->name, value, !let->is_const, let->is_weak_storage);
        return value;
    }
    case ExprKind::DoExpression:
        return eval_do_expression(as<DoExpression>(expression)->body, scope);
    case ExprKind::TryExpression: return eval_try_expression(as<TryExpression>(expression), scope);
    // The body runs to its end first and its value goes to the hook; an error in the body returns
    // before the hook is called. Spawn below instead hands over the body unevaluated.
    case ExprKind::AwaitExpression:
        return eval_hooks().await_value(
            TRY(eval_do_expression(as<AwaitExpression>(expression)->body, scope)));
    case ExprKind::SpawnExpression:
        return eval_hooks().spawn_block(as<SpawnExpression>(expression)->body, scope);
    case ExprKind::SuperCall: {
        CallArguments arguments =
            TRY(eval_call_arguments(as<SuperCall>(expression)->arguments, scope));
        // The check follows the evaluation of the arguments, so their side effects have happened
        // even when the call is rejected.
        if (!arguments.named.empty())
            return TevoCoreError::runtime("named arguments are not implemented for super()");
        return eval_super_call(std::move(arguments.positional), scope);
    }
    // Kinds computed directly by eval_expression, such as Identifier, also land here, so callers
    // must enter through eval_expression.
    default: break;
    }
    return TevoCoreError::runtime("unknown expression");
}

// Accepts a null pointer for a part left out of the source and gives null for it. eval_expression
// reads the node's kind at once and must not be given one.
Result<Value> EvalRuntime::eval_optional_expr(const Expr* expression, const EnvRef& scope) {
    if (!expression)
        return Value();
    return eval_expression(expression, scope);
}

// Only an Expression key is evaluated. An Identifier key stands for its own name: the key x is the
// text x, whatever a variable x holds.
Result<KeyText> EvalRuntime::eval_dict_key(const DictKey& key, const EnvRef& scope) {
    if (key.kind == DictKey::Kind::Expression)
        return computed_dict_key(TRY(eval_expression(key.expression, scope)));
    return written_dict_key(key);
}

// Needs no scope and cannot fail, hence the plain KeyText. It must not be given an Expression key,
// which would be read through key.value without being evaluated.
KeyText EvalRuntime::written_dict_key(const DictKey& key) {
    if (key.kind == DictKey::Kind::Identifier)
        return eval_state().name_keys.of(key.name);
    return KeyText(key.value);
}

// Keys are text: a string is used as it is and anything else is rendered, so a number and a string
// that render alike name the same entry. Dereferencing first makes a reference count as the value
// it leads to.
Result<KeyText> EvalRuntime::computed_dict_key(Value value) {
    Value plain = TRY(deref_value(std::move(value)));
    if (plain.is_string())
        return KeyText::of(plain);
    return KeyText(TRY(render_value(plain)));
}

// Evaluates from left to right and stops at the first error, discarding the values gathered so
// far. Entries must not be null.
Result<std::vector<Value>> EvalRuntime::eval_arguments(List<Expr*> expressions,
                                                       const EnvRef& scope) {
    std::vector<Value> values;
    values.reserve(expressions.size());
    for (const Expr* expression : expressions)
        values.push_back(TRY(eval_expression(expression, scope)));
    return values;
}

Result<Value> EvalRuntime::with_current_env(const EnvRef& scope, Value callee,
                                            CallArguments arguments) {
    // The guard must be a named local: a temporary would be destroyed at the end of its statement
    // and pop the scope before the call. The arguments were evaluated by the caller, so the entry
    // covers the call alone.
    CallerScope caller(*this, scope);
    return call_value(std::move(callee), std::move(arguments));
}

} // namespace tevo
