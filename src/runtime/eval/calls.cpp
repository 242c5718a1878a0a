// Calling values: user functions with their parameter binding and
// declared-type checks, native functions, bound methods, iterators,
// classes and Refs; and the argument lists of call sites.

#include "common/names.h"
#include "common/stack.h"
#include "front/final_expression.h"
#include "runtime/eval/argument_binding.h"
#include "runtime/eval/call_frame.h"
#include "runtime/eval/eval_runtime.h"
#include "runtime/eval/lowered/slot_calls.h"
#include "runtime/eval/native_library.h"
#include "runtime/object/object.h"
#include "runtime/value/function.h"
#include "runtime/value/records.h"

#include <algorithm>
#include <fmt/format.h>

namespace tevo {

using namespace ast;

namespace {

// The general binding raises this in two cases: a parameter that needs an argument finds none
// left, or arguments remain after the last parameter.
TevoCoreError wrong_arity() {
    return TevoCoreError::thrown("Wrong number of arguments for function call");
}

// The natives that get their arguments exactly as passed. For the others call_value normalizes
// each argument first, so a native that must see the unnormalized form has to be listed here.
bool is_named_native(std::string_view name) {
    return name == "dump" || name == "safe_to_dump" || name == "ref_id";
}

// Most calls pass exactly one positional argument per parameter, bound as
// given straight into the fresh call scope. False when the call needs the
// general binding.
bool bind_plain_params(const List<Parameter>& params, Environment& call_scope,
                       CallArguments& arguments) {
    Positional& positional = arguments.positional;
    // Nothing has been moved out of the arguments when this returns false, so the general binding
    // can still use them all.
    if (!arguments.named.empty() || !binds_as_given(params, positional.size()))
        return false;
    // binds_as_given has made sure that there are exactly as many values as parameters, so the raw
    // pointer and count cover the list.
    bind_arguments(call_scope, params, positional.data(), positional.size());
    return true;
}

// A call's body run in its call scope, its arguments bound there first:
// lowered when it has a lowered body, else by the tree walker.
Result<ControlFlow> run_tree_body(EvalRuntime& runtime, const FunctionValue& function,
                                  const lowered::LoweredBody* fast, const EnvRef& call_scope,
                                  CallArguments arguments) {
    // A binding failure is returned like a failure of the body, so run_function_body still leaves
    // the call scope that may hold the parameters bound so far.
    TRY(runtime.bind_function_params(function, call_scope, std::move(arguments)));
    if (fast)
        return lowered::run_body(runtime, *fast, call_scope);

    const FunctionBody& body = *function.body;
    switch (body.kind) {
    case FunctionBody::Kind::Predeclared:
        return TevoCoreError::runtime(
            fmt::format("Function '{}' has no body",
                        function.name ? function.name.view() : std::string_view("<anon>")));
    case FunctionBody::Kind::Expression:
        // The value is marked as returned, so check_call_outcome checks it against a declared
        // return type even when falling off the end is not checked.
        return ControlFlow::returning(TRY(runtime.eval_expression(body.expression, call_scope)));
    case FunctionBody::Kind::Block: {
        // A last statement that is an expression gives the call its value, so it is split off and
        // evaluated by itself after the others.
        FinalExpressionSplit split = split_final_expression(body.block->statements);
        if (!split.final_expression)
            return runtime.eval_statements(split.statements, call_scope);
        ControlFlow flow = TRY(runtime.eval_statements(split.statements, call_scope));
        // An early return among the leading statements skips the final expression. Loop control is
        // passed up too, and check_call_outcome turns it into an error.
        if (!flow.is_normal())
            return flow;
        Value value = TRY(runtime.eval_expression(split.final_expression, call_scope));
        return final_value(runtime, std::move(value));
    }
    case FunctionBody::Kind::Forwarded: break; // taken before the call
    }
    return ControlFlow::normal();
}

} // namespace

// Tells whether each value can go to the parameter at the same position with no check or
// collecting. Optional and default markers need no test: with equal counts, every parameter has
// its own argument.
bool binds_as_given(List<Parameter> params, size_t count) {
    if (count != params.size())
        return false;
    for (size_t i = 0; i < params.size(); ++i) {
        const Parameter& param = params[i];
        // A variadic parameter collects values, a declared type needs a check, and a parameter
        // named argc shares its name with the count that the general binding defines last.
        if (param.variadic || param.declared_type || param.name == names().argc)
            return false;
        // Comparing with the earlier names alone covers each pair once. In (a, b, a), the third
        // parameter meets the first and the call takes the general path.
        for (size_t j = 0; j < i; ++j)
            if (params[j].name == param.name)
                return false;
    }
    return true;
}

// Chooses by the callee's kind. Cells, alias Refs and weak forms are wrappers: they are opened and
// the value inside goes through this same switch, so what they hold may be anything callable, or
// nothing callable and then an error.
Result<Value> EvalRuntime::call_value(Value callee, CallArguments arguments) {
    switch (callee.kind()) {
    case Kind::Cell: return call_value(Value(cell_content(callee)), std::move(arguments));
    case Kind::Function: return call_function(callee.ref<FunctionValue>(), std::move(arguments));
    case Kind::NativeFunction: {
        const std::string& name = native_name(callee);
        if (!is_named_native(name)) {
            // Positional arguments are normalized before named ones, and the first failure ends
            // the call before the native runs.
            for (Value& argument : arguments.positional)
                argument = TRY(normalize_value(std::move(argument)));
            for (NamedArgument& argument : arguments.named)
                argument.value = TRY(normalize_value(std::move(argument.value)));
        }
        return native_library().call_function(*this, native_symbol(callee), std::move(arguments));
    }
    case Kind::Method: {
        auto* method = callee.as<MethodValue>();
        if (method->receiver.is_null())
            return TevoCoreError::runtime("attempted to call an unbound method value");
        // A call name, when set, takes precedence over the method's own name. Just the receiver
        // and this name are passed on, so the method to run is looked up again from the receiver.
        MethodName name(method->call_name ? method->call_name : method->name);
        if (method->receiver.is(Kind::UserClass))
            return call_class_method(method->receiver, name, std::move(arguments));
        if (method->receiver.is(Kind::Object))
            return call_object_method(method->receiver, name, std::move(arguments));
        return TevoCoreError::runtime("bound method receiver must be an Object or Class");
    }
    case Kind::Iterator:
        // Arguments are refused before the iterator advances, so a mistaken call does not consume
        // an item.
        if (!arguments.positional.empty() || !arguments.named.empty())
            return TevoCoreError::runtime("iterator values do not take arguments");
        return iterator_next(*callee.as<IteratorState>());
    case Kind::NativeClass:
        return construct_builtin_class(native_name(callee), std::move(arguments));
    case Kind::UserClass: return construct_user_class_inner(callee, std::move(arguments), true);
    // A Ref receives the arguments itself through call_ref, unlike an alias Ref, which is
    // dereferenced first and its plain value called.
    case Kind::Ref: return call_ref(*callee.as<LvalueRef>(), std::move(arguments));
    case Kind::AliasRef: {
        Value plain = TRY(deref_value(std::move(callee)));
        return call_value(std::move(plain), std::move(arguments));
    }
    default:
        if (is_weak_form(callee.kind()))
            return call_value(callee.resolve_weak_value(), std::move(arguments));
        return TevoCoreError::runtime("attempted to call a non-function value");
    }
}

Result<Value> EvalRuntime::call_function(const Ref<FunctionValue>& function,
                                         CallArguments arguments) {
    // Forwarding is followed before the async test, so the target's own async flag decides how the
    // call runs. A chain of forwards is followed one call at a time.
    if (function->body->kind == FunctionBody::Kind::Forwarded)
        return call_function(function->body->forwarded, std::move(arguments));
    if (function->is_async)
        return eval_hooks().call_async_function(function, std::move(arguments));
    return call_function_body(function, std::move(arguments));
}

// Runs the body with the scope and method stored in the function, without the async test that
// call_function makes.
Result<Value> EvalRuntime::call_function_body(const Ref<FunctionValue>& function,
                                              CallArguments arguments) {
    return run_function_body(*function, function->env, function->method, std::move(arguments));
}

// Tries the slot-based bodies first, and otherwise binds into a fresh scope and runs the lowered
// or tree-walked body. The caller must keep the function record alive until this returns, since
// its name and return type are read at the end.
Result<Value> EvalRuntime::run_function_body(const FunctionValue& function_record,
                                             const EnvRef& defining_scope,
                                             const Ref<MethodValue>& method,
                                             CallArguments arguments, bool check_fallthrough) {
    // Tested before a scope or frame is opened, so deep recursion ends in an ordinary error with
    // nothing to undo.
    if (stack_nearly_exhausted())
        return TevoCoreError::stack_exhausted();
    const FunctionValue* function = &function_record;
    // A counted reference, so the body outlives the call even if the running code drops the
    // function's last other use of it.
    Ref<FunctionBody> body = function->body;
    // Needed here too, for callers that do not come through call_function. The target then runs
    // with its own scope and method, not the ones passed in.
    if (body->kind == FunctionBody::Kind::Forwarded)
        return call_function(body->forwarded, std::move(arguments));

    // The slot-based forms take positional arguments alone. Each lookup may give null, and the
    // call then falls to the next form with its arguments still intact.
    if (arguments.named.empty()) {
        if (const lowered::LoweredBody* slotted =
                lowered::slot_body(*this, *function, false, arguments.positional.size()))
            return lowered::call_with_slots(*this, *slotted, *function, defining_scope, method,
                                            arguments, check_fallthrough);
        if (const lowered::LoweredBody* many =
                lowered::heap_slot_body(*this, *function, arguments.positional.size())) [[unlikely]]
            return lowered::call_with_heap_slots(*this, *many, *function, defining_scope, method,
                                                 arguments, check_fallthrough);
    }
    const lowered::LoweredBody* fast = lowered::body_for(*this, *function);
    // The parent is the scope where the function was defined, not the caller's, which makes free
    // names lexical.
    EnvRef call_scope = Environment::make(defining_scope);
    CallFrame frame(*this, *function, method);
    // The outcome is kept as a Result and not unwrapped, because a failed body must still pass
    // through leave_scope below.
    Result<ControlFlow> outcome =
        run_tree_body(*this, *function, fast, call_scope, std::move(arguments));
    outcome = leave_scope(call_scope, std::move(outcome));
    return call_result(*this, *function, outcome, check_fallthrough);
}

// Walks the parameters from left to right, handing out positional arguments through one running
// index. The order of the branches matters, since a parameter can satisfy several conditions and
// the first one wins.
Result<void> EvalRuntime::bind_function_params(const FunctionValue& function,
                                               const EnvRef& call_scope, CallArguments arguments) {
    const List<Parameter> params = function.params;
    if (bind_plain_params(params, *call_scope, arguments))
        return {};
    // Counts the positional arguments as passed: named ones and filled-in defaults do not add to
    // it.
    Value argc = argument_count(arguments.positional.size());
    Positional& positional = arguments.positional;
    const size_t count = positional.size();
    bool has_variadic =
        std::any_of(params.begin(), params.end(), [](const Parameter& p) { return p.variadic; });
    // Named arguments need both a variadic parameter and one declared PairList, which may be the
    // same parameter. Otherwise any named argument is an error.
    bool named_accepted =
        has_variadic && std::any_of(params.begin(), params.end(), [](const Parameter& p) {
            return p.declared_type == "PairList";
        });
    if (!arguments.named.empty() && !named_accepted)
        return TevoCoreError::thrown("Named arguments are not accepted by this function call");

    auto takes_positional = [&](const Parameter& p) {
        return !named_accepted || p.declared_type != "PairList";
    };
    // Moves the values from `from` up to but not including `to` into a new Array. The emptied
    // places must not be read again, so each use also advances `consumed` past them.
    auto slice = [&](size_t from, size_t to) {
        std::vector<Value> items(
            std::make_move_iterator(positional.begin() + static_cast<ptrdiff_t>(from)),
            std::make_move_iterator(positional.begin() + static_cast<ptrdiff_t>(to)));
        return make_array(Kind::Array, std::move(items));
    };

    size_t consumed = 0;
    for (size_t i = 0; i < params.size(); ++i) {
        const Parameter& param = params[i];
        // How many parameters after this one may still want a positional argument; an Array
        // parameter leaves one for each of them.
        size_t later = static_cast<size_t>(std::count_if(
            params.begin() + static_cast<ptrdiff_t>(i) + 1, params.end(), takes_positional));
        size_t left = count > consumed ? count - consumed : 0;
        Value value;
        bool skip_check = false;
        // The named values are copied, so a second PairList parameter would get the same pairs.
        // With no named arguments the parameter gets an empty list, not an arity error.
        if (has_variadic && param.declared_type == "PairList") {
            std::vector<std::pair<std::string, Value>> pairs;
            pairs.reserve(arguments.named.size());
            for (const NamedArgument& named : arguments.named)
                pairs.emplace_back(named.name, named.value);
            value = make_pair_list(std::move(pairs));
        } else if (named_accepted && param.declared_type == "Array" && later == 0) {
            // The last taker of positional arguments collects all that remain, even none or one. A
            // single Array argument is therefore wrapped in another Array here.
            value = slice(consumed, count);
            consumed = count;
        } else if (param.variadic) {
            // Takes everything left, so a later parameter must have a default, be optional or be
            // the PairList, or the call fails with an arity error.
            value = slice(std::min(consumed, count), count);
            consumed = count;
        } else if (param.declared_type == "Array" && left > later + 1) {
            // Collects the surplus while leaving one argument for each later parameter. For an
            // Array parameter followed by one plain parameter and four arguments, left is 4 and
            // later is 1: the Array gets three and the last goes on. With two arguments there is
            // no surplus, and the first is bound as it is.
            value = slice(consumed, count - later);
            consumed = count - later;
        } else if (left > 0) {
            value = std::move(positional[consumed++]);
            skip_check = param.optional && value.is_null();
        } else if (param.default_value) {
            // The scope is a sibling of the call scope under the same parent, so a default
            // expression cannot see the other parameters, and names it defines do not reach the
            // body.
            EnvRef default_scope = Environment::make(call_scope->parent_ref());
            value = TRY(eval_expression(param.default_value, default_scope));
            skip_check = param.optional && value.is_null();
        } else if (param.optional) {
            // The value stays Null, which the declared type need not admit, so its check is
            // skipped.
            skip_check = true;
        } else {
            return wrong_arity();
        }
        if (!skip_check)
            TRY(assert_declared_type(param.declared_type, value, param.name.view()));
        call_scope->define_with_storage(param.name, std::move(value), false, false);
    }
    if (consumed < count)
        return wrong_arity();
    // Defined after all the parameters, and reached only when the whole binding has succeeded.
    call_scope->define_with_storage(names().argc, std::move(argc), false, false);
    return {};
}

Value EvalRuntime::make_function_from_decl(const FunctionDeclaration* declaration,
                                           const EnvRef& scope) {
    auto body = Ref<FunctionBody>::make();
    // A predeclared function gets neither a block nor a program, and calling it reports that it
    // has no body.
    if (!declaration->is_predeclared) {
        body->kind = FunctionBody::Kind::Block;
        body->block = declaration->body;
        // Recorded so that CallFrame can make this program current again when the function is
        // called from another one.
        body->program = current_program();
    }
    auto function = Ref<FunctionValue>::make();
    function->params = declaration->params;
    function->name = declaration->name;
    function->return_type = declaration->return_type;
    function->body = std::move(body);
    function->env = scope;
    function->is_async = declaration->is_async;
    return Value::from(Kind::Function, std::move(function));
}

// The node must be a Lambda or a FunctionExpression; anything else is treated as the latter
// without a test. Neither form sets a name, and a Lambda sets no return type, so its result goes
// unchecked.
Value EvalRuntime::make_closure(const Expr* node, const EnvRef& scope) {
    auto body = Ref<FunctionBody>::make();
    body->program = current_program();
    auto function = Ref<FunctionValue>::make();
    if (is<Lambda>(node)) {
        auto* lambda = as<Lambda>(node);
        body->kind = FunctionBody::Kind::Expression;
        body->expression = lambda->body;
        function->params = lambda->params;
        function->is_async = lambda->is_async;
    } else {
        auto* expression = as<FunctionExpression>(node);
        body->kind = FunctionBody::Kind::Block;
        body->block = expression->body;
        function->params = expression->params;
        function->return_type = expression->return_type;
        function->is_async = expression->is_async;
    }
    function->body = std::move(body);
    function->env = scope;
    return Value::from(Kind::Function, std::move(function));
}

// Evaluates the arguments in the order written but sorts them into two lists, so the order between
// positional and named ones is not kept.
Result<CallArguments> EvalRuntime::eval_call_arguments(List<CallArgument> arguments,
                                                       const EnvRef& scope) {
    CallArguments result;
    // Sized by kind up front: a call passing only named arguments then
    // makes no positional list, and the named list does not regrow.
    size_t named_count = static_cast<size_t>(
        std::count_if(arguments.begin(), arguments.end(),
                      [](const CallArgument& a) { return a.kind == CallArgument::Kind::Named; }));
    // A spread counts as one place here, whatever it expands to, so the lists may still grow.
    result.positional.reserve(arguments.size() - named_count);
    result.named.reserve(named_count);
    for (const CallArgument& argument : arguments) {
        switch (argument.kind) {
        case CallArgument::Kind::Positional:
            result.positional.push_back(TRY(eval_expression(argument.value, scope)));
            break;
        case CallArgument::Kind::Named: {
            // The name may itself be an expression, and it is evaluated before the argument's
            // value.
            std::string name = TRY(eval_dict_key(argument.name, scope)).str();
            Value value = TRY(eval_expression(argument.value, scope));
            result.named.push_back({std::move(name), std::move(value)});
            break;
        }
        case CallArgument::Kind::Spread: {
            Value spread = TRY(eval_expression(argument.value, scope));
            Value plain = TRY(deref_value(std::move(spread)));
            switch (plain.kind()) {
            case Kind::Array:
            case Kind::ReadOnlyArray:
                for (const Value& item : array_items(plain))
                    result.positional.push_back(item);
                break;
            case Kind::Dict:
            case Kind::ReadOnlyDict: {
                std::vector<const DictTable::value_type*> entries;
                for (const auto& entry : dict_buffer(plain).entries)
                    entries.push_back(&entry);
                // Sorting by key makes the order of the named arguments independent of the table's
                // layout: {b: 2, a: 1} passes a, then b. Pointers are sorted to avoid copying
                // entries, and they stay valid because `plain` holds the table and no script code
                // runs meanwhile.
                std::sort(entries.begin(), entries.end(),
                          [](auto* a, auto* b) { return a->first < b->first; });
                for (const auto* entry : entries)
                    result.named.push_back({entry->first.str(), entry->second});
                break;
            }
            // The pairs keep their own order, and a key that occurs twice is passed twice.
            case Kind::PairList:
                for (const auto& [key, value] : pair_list_items(plain))
                    result.named.push_back({key, value});
                break;
            default:
                // Null is refused like any other value here; it does not count as an empty spread.
                return TevoCoreError::runtime(
                    fmt::format("spread call argument expects Array, Dict, or PairList; got {}",
                                plain.type_name()));
            }
            break;
        }
        }
    }
    return result;
}

} // namespace tevo
