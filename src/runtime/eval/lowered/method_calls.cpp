// Lowered calls that reach objects: `receiver.name(arguments)`, calls with
// named arguments, and `new C(...)`. Each evaluates its parts with lowered
// nodes in the tree walker's order and then goes the tree walker's way on
// from there: an object receiver through the call site's method cache, a
// written-name construction straight into the new object's fields. A slot
// frame makes its scope only where the tree walker's way needs one (the
// write-back of a collection held by a variable, the refresh of a method's
// field names after a call through `self`).

#include "common/names.h"
#include "runtime/eval/frame_guards.h"
#include "runtime/eval/lowered/nodes.h"
#include "runtime/eval/method_call.h"
#include "runtime/object/model.h"

namespace tevo::lowered {

using ast::as;
using ast::is;

namespace {

Result<Value> run(const Expr* node, Runtime& runtime, Frame& frame) {
    return node->run(*node, runtime, frame);
}

// The argument list of a call whose arguments are positional or named by
// a written name (lowering hands spreads and computed names to the tree
// walker), each node in `node.arguments` standing for the source argument
// at its place.
Result<CallArguments> arguments_of(const Expr& node, ast::List<ast::CallArgument> sources, Runtime& runtime,
                                   Frame& frame) {
    CallArguments arguments;
    for (size_t i = 0; i < sources.size(); ++i) {
        const ast::CallArgument& source = sources[i];
        if (source.kind == ast::CallArgument::Kind::Positional) {
            arguments.positional.push_back(TRY(run(node.arguments[i], runtime, frame)));
            continue;
        }
        std::string name = source.name.kind == ast::DictKey::Kind::Identifier ? source.name.name.str()
                                                                               : std::string(source.name.value);
        Value value = TRY(run(node.arguments[i], runtime, frame));
        arguments.named.push_back({std::move(name), std::move(value)});
    }
    return arguments;
}

// A variable receiver read again after the arguments, as bound (an alias
// not followed), where `read` (the receiver's node) found it.
Result<Value> variable_value(const Expr& read, const ast::Identifier& variable, Frame& frame) {
    if (frame.slots) {
        if (read.run == operations::local)
            return frame.slots[read.slot];
        // The slots hold none of the free names: the walk starts above them.
        if (read.run == operations::free_name && variable.binding_depth && *variable.binding_depth >= frame.depth)
            return (*frame.parent)->get_resolved(*variable.binding_depth - frame.depth, variable.name);
    }
    return frame.environment()->get_resolved(variable.binding_depth, variable.name);
}

} // namespace

namespace operations {

Result<Value> method_call(const Expr& node, Runtime& runtime, Frame& frame) {
    auto* call = as<ast::Call>(node.source);
    auto* member = as<ast::MemberAccess>(call->callee);
    const ast::Expr* receiver = member->object;
    MethodName name(member->member);
    Value value = TRY(run(node.first, runtime, frame));
    CallArguments arguments = TRY(arguments_of(node, call->arguments, runtime, frame));
    if (!is<ast::Identifier>(receiver) || as<ast::Identifier>(receiver)->name == names().system) {
        if (value.is(Kind::Object))
            return object_model::call_object_method_at(runtime, receiver, value, name, std::move(arguments));
        return runtime.call_method(std::move(value), name, std::move(arguments));
    }
    auto* variable = as<ast::Identifier>(receiver);
    value = TRY(variable_value(*node.first, *variable, frame));
    if (value.is(Kind::Object)) {
        Value result = TRY(object_model::call_object_method_at(runtime, receiver, value, name, std::move(arguments)));
        if (variable->name == names().self && object_model::has_refreshed_fields(*value.as<ObjectValue>()))
            runtime.refresh_method_field_bindings(frame.environment(), value);
        return result;
    }
    return call_method_of_variable(runtime, variable, std::move(value), member->member, std::move(arguments),
                                   [&]() -> const EnvRef& { return frame.environment(); });
}

Result<Value> call_named(const Expr& node, Runtime& runtime, Frame& frame) {
    Value callee = TRY(run(node.first, runtime, frame));
    CallArguments arguments = TRY(arguments_of(node, as<ast::Call>(node.source)->arguments, runtime, frame));
    CallerScope caller(runtime, frame);
    return runtime.call_value(std::move(callee), std::move(arguments));
}

Result<Value> construct(const Expr& node, Runtime& runtime, Frame& frame) {
    ast::List<ast::CallArgument> sources = as<ast::Call>(as<ast::Unary>(node.source)->argument)->arguments;
    Value callee = TRY(run(node.first, runtime, frame));
    auto value_of = [&](size_t i) { return run(node.arguments[i], runtime, frame); };
    if (std::optional<Result<Value>> made =
            object_model::construct_with_written_names(runtime, callee, sources, value_of))
        return std::move(*made);
    CallArguments arguments = TRY(arguments_of(node, sources, runtime, frame));
    return runtime.call_value(std::move(callee), std::move(arguments));
}

} // namespace operations

} // namespace tevo::lowered
