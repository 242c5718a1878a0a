// The path operators `@`, `@@` and `@?`: the evaluator does not interpret
// paths; each operation is one method call on a path object, an instance
// of the path class (the `paths` dynamic-scope property, else `TVPath` of
// the module std/path/tv).

#include "common/names.h"
#include "runtime/eval/eval_runtime.h"
#include "runtime/object/object.h"
#include "runtime/value/function.h"
#include "runtime/value/records.h"

#include <fmt/format.h>

namespace tevo {

using namespace ast;

namespace {

// Passes the arguments by position with no named ones, and hands back the method's result or error
// unchanged.
Result<Value> call_path_method(EvalRuntime& runtime, const Value& path, std::string_view method,
                               Positional arguments) {
    return runtime.call_method_named(path, method, CallArguments{std::move(arguments), {}});
}

TevoCoreError unsupported_operator(const Binary* node) {
    return TevoCoreError::runtime(
        fmt::format("unsupported path operator '{}'", node->op_text.view()));
}

} // namespace

Result<Value> EvalRuntime::eval_path_operator(const Binary* node, const EnvRef& scope) {
    // The data expression runs before the path expression here, the reverse of evaluate_target,
    // which serves writes. Swapping the two lines would change the order of side effects that
    // scripts can see.
    Value subject = TRY(eval_expression(node->left, scope));
    Value operand = TRY(eval_expression(node->right, scope));
    Value path = TRY(resolve_path_operand(operand));
    switch (node->op) {
    case BinaryOp::Path:
        return call_path_method(*this, path, "first", {std::move(subject), Value()});
    case BinaryOp::PathAll: return call_path_method(*this, path, "query", {std::move(subject)});
    case BinaryOp::PathMaybe: {
        Value found = TRY(call_path_method(*this, path, "exists", {std::move(subject)}));
        // The method may answer with any value; only its truthiness is kept, so the operator
        // yields a Boolean.
        return Value::boolean(found.is_truthy());
    }
    default: return unsupported_operator(node);
    }
}

// Turns the right operand into a path object. An Object is returned as it is, with no check of its
// class, so a wrong one fails only when a method is called on it. A String is compiled by
// constructing the path class, and anything else is an error.
Result<Value> EvalRuntime::resolve_path_operand(const Value& operand) {
    if (operand.is(Kind::Object))
        return operand;
    if (!operand.is_string())
        return TevoCoreError::runtime(
            fmt::format("path operand must be String or path object, got {}", operand.type_name()));
    // Looked up on each resolution, so the class in force is that of the dynamic scope at this
    // moment; a null property falls through to the module's export.
    Value path_class = get_special_prop("paths");
    if (path_class.is_null()) {
        // The loader's cache makes this cheap after the first time.
        ExportTable exports = TRY(eval_hooks().load_module_exports("std/path/tv"));
        auto found = exports.find("TVPath");
        if (found == exports.end())
            return TevoCoreError::runtime("module 'std/path/tv' does not export 'TVPath'");
        path_class = found->second;
    }
    CallArguments arguments;
    // The text goes in under the name `path`, so a class set through `paths` has to accept an
    // argument of that name.
    arguments.named.push_back(NamedArgument{"path", operand});
    return call_value(std::move(path_class), std::move(arguments));
}

// Packs `pattern -> replacement` into an Array of two items, the regexp and a one-parameter
// function. The replacement is not evaluated here but each time that function is called.
Result<Value> EvalRuntime::build_path_regex_payload(const Expr* right, const EnvRef& scope) {
    auto [arrow, operand] = TRY(eval_replacement_operand(right, scope));

    // fn (m) -> replacement, closed over this scope.
    static const Parameter match_parameter = [] {
        // Built once and shared by every function made here; static storage keeps the pointer
        // handed to `params` below valid however long a function lives.
        Parameter parameter;
        parameter.name = names().match;
        return parameter;
    }();
    auto body = Ref<FunctionBody>::make();
    body->kind = FunctionBody::Kind::Expression;
    body->expression = arrow->right;
    // The function may be called while another program is current, such as the path class's
    // module; the call frame switches to the program recorded here for the body's duration.
    body->program = current_program();
    auto function = Ref<FunctionValue>::make();
    function->params = List<Parameter>(const_cast<Parameter*>(&match_parameter), 1);
    function->body = std::move(body);
    function->env = scope;

    std::vector<Value> payload;
    payload.push_back(Value::regexp(operand.pattern, operand.flags));
    payload.push_back(Value::from(Kind::Function, std::move(function)));
    return make_array(Kind::Array, std::move(payload));
}

} // namespace tevo
