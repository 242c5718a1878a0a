// Lowered calls that reach objects: `receiver.name(arguments)`, calls with
// named arguments, and `new C(...)`. Each evaluates its parts with lowered
// nodes in the tree walker's order and then goes the tree walker's way on
// from there: an object receiver through the call site's method cache, a
// written-name construction straight into the new object's fields. A slot
// frame makes its scope only where the tree walker's way needs one (the
// write-back of a collection held by a variable, the refresh of a method's
// field names after a call through `self`).
//
// A method call with positional arguments only evaluates them onto the
// stack; when the method found runs in slots, one per parameter, that
// stack becomes its slots and its method scope waits until something asks
// for it (see PendingMethodScope).

#include "common/names.h"
#include "common/stack.h"
#include "runtime/collection/array.h"
#include "runtime/eval/argument_binding.h"
#include "runtime/eval/frame_guards.h"
#include "runtime/eval/lowered/nodes.h"
#include "runtime/eval/lowered/slot_calls.h"
#include "runtime/eval/method_call.h"
#include "runtime/eval/object_calls.h"
#include "runtime/object/method_scope.h"
#include "runtime/object/model.h"

#include <new>

namespace tevo::lowered {

using ast::as;
using ast::is;

namespace {

// The argument list of a call whose arguments are positional or named by
// a written name (lowering hands spreads and computed names to the tree
// walker), each node in `node.arguments` standing for the source argument
// at its place.
Result<CallArguments> arguments_of(const Expr& node, ast::List<ast::CallArgument> sources,
                                   EvalRuntime& runtime, Frame& frame) {
    CallArguments arguments;
    for (size_t i = 0; i < sources.size(); ++i) {
        const ast::CallArgument& source = sources[i];
        if (source.kind == ast::CallArgument::Kind::Positional) {
            arguments.positional.push_back(TRY(run(node.arguments[i], runtime, frame)));
            continue;
        }
        std::string name = source.name.kind == ast::DictKey::Kind::Identifier
                               ? source.name.name.str()
                               : std::string(source.name.value);
        Value value = TRY(run(node.arguments[i], runtime, frame));
        arguments.named.push_back({std::move(name), std::move(value)});
    }
    return arguments;
}

// A receiver that `read`, a name the method scope may bind, finds while
// that scope waits: `self` or `this`, or the object a field holds (see
// PendingMethodScope::object_in_field); null when the scope must answer.
const Value* receiver_in_waiting_scope(const Expr& read, const ast::Identifier& variable,
                                       Frame& frame) {
    if (read.hops != frame.depth || !frame.method_scope_pending())
        return nullptr;
    if (const Value* receiver = frame.pending->receiver_named(variable.name, read.field_site))
        return receiver;
    return frame.pending->object_in_field(variable.name, read.field_site);
}

// A variable receiver read again after the arguments, as bound (an alias
// not followed), where `read` (the receiver's node) found it.
Result<Value> variable_value(const Expr& read, const ast::Identifier& variable, Frame& frame) {
    if (frame.slots) {
        if (read.op == Op::Local)
            return frame.slots[read.slot];
        if (read.op == Op::MethodScopeName)
            if (const Value* receiver = receiver_in_waiting_scope(read, variable, frame))
                return *receiver;
        // The slots hold none of the free names: the walk starts above them.
        if (reads_free_name(read) && variable.binding_depth &&
            *variable.binding_depth >= frame.depth) {
            if (*variable.binding_depth == frame.depth && frame.method_scope_pending())
                if (const Value* receiver =
                        frame.pending->receiver_named(variable.name, read.field_site))
                    return *receiver;
            if (const Binding* binding = free_binding_where_found(read, frame)) [[likely]]
                return binding->value;
            return frame.parent_scope()->get_resolved(*variable.binding_depth - frame.depth,
                                                      variable.name);
        }
        if (read.op == Op::Cell)
            if (const Binding* binding = cell_binding_of(read, frame)) [[likely]]
                return binding->value;
    }
    return frame.environment()->get_resolved(variable.binding_depth, variable.name);
}

// Positional arguments evaluated onto the stack, at most as many as a
// slot frame takes beside `__argc__`. A method that runs in slots takes
// them where they are: the same storage becomes its call's slots.
class ArgumentValues {
public:
    static constexpr size_t kCapacity = Slots::kCapacity - 1;

    ArgumentValues() = default;
    ArgumentValues(const ArgumentValues&) = delete;
    ArgumentValues& operator=(const ArgumentValues&) = delete;
    ~ArgumentValues() { release(); }

    void push(Value value) { new (&data()[m_count++]) Value(std::move(value)); }
    Value* data() { return std::launder(reinterpret_cast<Value*>(m_storage)); }
    size_t size() const { return m_count; }
    std::span<Value> values() { return {data(), m_count}; }

    // The values as an argument list, for every call that takes one.
    CallArguments take() {
        CallArguments arguments;
        move_into(arguments.positional);
        return arguments;
    }
    void move_into(Positional& positional) {
        positional.reserve(m_count);
        for (size_t i = 0; i < m_count; ++i)
            positional.push_back(std::move(data()[i]));
    }

    // The values as the `slot_count` slots of a call that binds them as
    // given: each as a binding stores it, then `__argc__`, then the
    // body's other names unbound.
    Value* into_slots(size_t slot_count) {
        Value* values = data();
        for (size_t i = 0; i < m_count; ++i)
            if (!values[i].is_number()) // a number is stored as it is
                values[i] = stored(std::move(values[i]));
        new (&values[m_count]) Value(argument_count(m_count));
        for (size_t i = m_count + 1; i < slot_count; ++i)
            new (&values[i]) Value();
        m_count = slot_count;
        return values;
    }

    // Released last to first, as a scope releases its bindings.
    void release() {
        while (m_count > 0)
            data()[--m_count].~Value();
    }

private:
    size_t m_count = 0;
    alignas(Value) std::byte m_storage[Slots::kCapacity * sizeof(Value)];
};

// The argument list of a call that gives it back when it returns (a native
// method's): its buffer is the thread's spare one, kept from call to call.
// A call made meanwhile (a callback's) finds no spare and makes its own.
class RecycledArguments {
public:
    explicit RecycledArguments(ArgumentValues& values) {
        list.positional = std::exchange(t_spare, {});
        values.move_into(list.positional);
    }
    RecycledArguments(const RecycledArguments&) = delete;
    RecycledArguments& operator=(const RecycledArguments&) = delete;
    ~RecycledArguments() {
        list.positional.clear();
        if (t_spare.capacity() == 0)
            t_spare = std::move(list.positional);
    }

    CallArguments list;

private:
    static thread_local Positional t_spare;
};

thread_local Positional RecycledArguments::t_spare;

CallArguments into_list(CallArguments& arguments) {
    return std::move(arguments);
}
CallArguments into_list(ArgumentValues& arguments) {
    return arguments.take();
}

// A method of a receiver that is no object, at `site`: a collection takes
// the arguments from the stack through the site's cache.
Result<Value> call_on_value(EvalRuntime& runtime, const void* site, Value& receiver,
                            MethodName name, CallArguments& arguments) {
    return call_method_at(runtime, site, receiver, name, std::move(arguments));
}

Result<Value> call_on_value(EvalRuntime& runtime, const void* site, Value& receiver,
                            MethodName name, ArgumentValues& arguments) {
    if (std::optional<Result<Value>> answer =
            runtime.call_collection_method_at(site, receiver, name, arguments.values()))
        return std::move(*answer);
    return runtime.call_method_in_place(receiver, name, arguments.take());
}

Result<Value> call_on_object(EvalRuntime& runtime, const void* site, const Value& object,
                             MethodName name, CallArguments& arguments) {
    return object_model::call_object_method_at(runtime, site, object, name, std::move(arguments));
}

// What call_object_method_at does, with the arguments on the stack: a
// method that runs in slots takes them there, in a call whose method
// scope waits; any other call gets them as a list.
Result<Value> call_on_object(EvalRuntime& runtime, const void* site, const Value& object,
                             MethodName name, ArgumentValues& arguments) {
    auto* record = object.as<ObjectValue>();
    // A native object's methods are all its library's: straight there.
    if (object_model::shared_native_class(*record)) {
        RecycledArguments recycled(arguments);
        return runtime.call_object_base_method(object, name, std::move(recycled.list));
    }
    Ref<UserClassValue> klass = record->klass;
    MethodValue* found = object_model::method_at_site(runtime, site, *klass, name);
    if (!found)
        return runtime.call_object_method(object, name, arguments.take());
    Ref<MethodValue> method = Ref<MethodValue>::retained(found);
    const ClassCache& cache = object_model::class_cache(*klass);
    size_t count = arguments.size();
    const LoweredBody* body = slot_body(runtime, *method->function, method->is_async, count);
    if (!body || !object_model::PendingMethodScope::can_wait(cache))
        return runtime.invoke_object_method_with_context(object, klass, name.symbol, method,
                                                         arguments.take());
    if (object_model::may_answer_as_getter(*method, count != 0))
        if (std::optional<Result<Value>> answer =
                object_model::trivial_getter_answer(runtime, *method, cache, *record, false))
            return std::move(*answer);
    if (stack_nearly_exhausted())
        return TevoCoreError::stack_exhausted();
    const FunctionValue& function = *method->function;
    Ref<FunctionBody> held = function.body;
    object_model::PendingMethodScope scope(object, klass, name.symbol, *method, cache);
    Value result;
    Result<void> ran = [&] {
        Frame callee(arguments.into_slots(body->slot_count), static_cast<uint32_t>(count + 1),
                     *body, scope.scope());
        callee.pending = &scope;
        return run_method_frame(runtime, *body, function, method, callee, result);
    }();
    // The slots go with the call's frame, before its method scope is left.
    arguments.release();
    if (const EnvRef& made = scope.scope())
        object_model::release_method_scope(runtime, *method, made);
    if (ran.is_error())
        return ran.release_error();
    return result;
}

// The lowered part of a method call: the receiver read again in the
// frame, unless one read stands for both (see read_once_place), and the
// method run with the arguments as they were evaluated.
template <typename Arguments>
struct LoweredMethodCall {
    EvalRuntime& runtime;
    const ast::Expr* site;
    MethodName name;
    Arguments& arguments;
    const Expr& read;
    Frame& frame;
    bool read_once;

    bool reads_again() const { return !read_once; }
    Result<Value> read_again(const ast::Identifier& variable) {
        return variable_value(read, variable, frame);
    }
    Result<Value> on_object(const Value& object) {
        return call_on_object(runtime, site, object, name, arguments);
    }
    Result<Value> on_value(Value& receiver) {
        return call_on_value(runtime, site, receiver, name, arguments);
    }
    Result<Value> on_native_class(const Value& klass) {
        CallArguments list = into_list(arguments);
        return object_model::call_native_class_method(runtime, klass, name, list);
    }
    const EnvRef& scope() { return frame.environment(); }
};

// `receiver.name(arguments)` once the receiver and the arguments are
// evaluated, `value` the receiver as first read.
template <typename Arguments>
Result<Value> call_with_receiver(const Expr& node, EvalRuntime& runtime, Frame& frame, Value& value,
                                 Arguments& arguments, bool read_once = false) {
    auto* member = as<ast::MemberAccess>(as<ast::Call>(node.source)->callee);
    LoweredMethodCall<Arguments> call{runtime,   member->object, MethodName(member->member),
                                      arguments, *node.first,    frame,
                                      read_once};
    return call_method_on_receiver(runtime, member->object, member->member, value, call);
}

// `text.length()` and `text.count()` of a String, which no variable
// holding it changes: the number of its characters, as the general call
// answers; absent for any other method.
std::optional<Value> text_length(const Value& text, const ast::MemberAccess* member) {
    static const Symbol length = Symbol::intern("length");
    static const Symbol count = Symbol::intern("count");
    if (member->member != length && member->member != count)
        return std::nullopt;
    return Value::number(static_cast<double>(text.character_count()));
}

// The place of a variable receiver when one read of it stands for both,
// the one before the arguments and the one after them: in a slot frame,
// arguments that only read (number literals, and slots holding no alias:
// nothing runs), and a place found as both reads find it (its slot, the
// receiver of a method whose scope waits, the binding found before)
// holding no alias, which the first read would follow. Null when the two
// reads are to be made.
const Value* read_once_place(const Expr& node, Frame& frame) {
    if (!node.arguments_only_read || !frame.slots)
        return nullptr;
    for (const Expr* argument : node.arguments)
        if (argument->number_at == Expr::NumberAt::Slot &&
            frame.slots[argument->slot].is(Kind::AliasRef))
            return nullptr;
    const ast::Expr* receiver = as<ast::MemberAccess>(as<ast::Call>(node.source)->callee)->object;
    if (!receiver_read_again(receiver))
        return nullptr;
    auto* variable = as<ast::Identifier>(receiver);
    const Expr& read = *node.first;
    const Value* place = nullptr;
    if (read.op == Op::Local)
        place = &frame.slots[read.slot];
    else if (read.op == Op::MethodScopeName)
        place = receiver_in_waiting_scope(read, *variable, frame);
    else if (read.op == Op::Cell) {
        if (const Binding* binding = cell_binding_of(read, frame))
            place = &binding->value;
    } else if (read.op == Op::FreeName) {
        if (const Binding* binding = free_binding_where_found(read, frame))
            place = &binding->value;
    }
    return place && !place->is(Kind::AliasRef) ? place : nullptr;
}

// `push`, `pop` and `length` of an Array that a local holds in its slot,
// or a free name where it was found before, in a shared cell, once the
// arguments are evaluated: done on the Array where it is, by the Array's
// own push, pop and length, with the variable left as it is, when no
// argument is an alias to follow or the cell itself. None for any other
// call, which goes the general way.
std::optional<Value> array_method_in_place(const Expr& node, Frame& frame,
                                           ArgumentValues& arguments) {
    const Value* place = name_value_at_hand(*node.first, frame);
    if (!place || !place->is(Kind::Cell) || !cell_content(*place).is(Kind::Array))
        return std::nullopt;
    const Value& held = *place;
    Value& array = cell_content(held);
    if (node.array_method == Expr::ArrayMethod::Push) {
        for (const Value& argument : arguments.values())
            if (argument.is(Kind::AliasRef) ||
                (argument.is(Kind::Cell) && argument.record() == held.record()))
                return std::nullopt;
        collection::push_values(array, arguments.values(), false);
        return array;
    }
    if (arguments.size() != 0)
        return std::nullopt;
    if (node.array_method == Expr::ArrayMethod::Length)
        return Value::number(static_cast<double>(collection::element_count(array)));
    return collection::pop_value(array);
}

bool positional_only(ast::List<ast::CallArgument> arguments) {
    for (const ast::CallArgument& argument : arguments)
        if (argument.kind != ast::CallArgument::Kind::Positional)
            return false;
    return arguments.size() <= ArgumentValues::kCapacity;
}

} // namespace

namespace operations {

Result<Value> method_call(const Expr& node, EvalRuntime& runtime, Frame& frame) {
    ast::List<ast::CallArgument> sources = as<ast::Call>(node.source)->arguments;
    bool positional = positional_only(sources);
    const Value* read_once = read_once_place(node, frame);
    Value value = read_once ? *read_once : TRY(run(node.first, runtime, frame));
    if (value.is_string() && sources.empty())
        if (std::optional<Value> answer =
                text_length(value, as<ast::MemberAccess>(as<ast::Call>(node.source)->callee)))
            return std::move(*answer);
    if (positional) {
        ArgumentValues arguments;
        for (const Expr* argument : node.arguments)
            arguments.push(TRY(run(argument, runtime, frame)));
        if (node.array_method != Expr::ArrayMethod::None)
            if (std::optional<Value> done = array_method_in_place(node, frame, arguments))
                return std::move(*done);
        return call_with_receiver(node, runtime, frame, value, arguments, read_once != nullptr);
    }
    CallArguments arguments = TRY(arguments_of(node, sources, runtime, frame));
    return call_with_receiver(node, runtime, frame, value, arguments);
}

Result<Value> call_named(const Expr& node, EvalRuntime& runtime, Frame& frame) {
    Value callee = TRY(run(node.first, runtime, frame));
    CallArguments arguments =
        TRY(arguments_of(node, as<ast::Call>(node.source)->arguments, runtime, frame));
    CallerScope caller(runtime, frame);
    return runtime.call_value(std::move(callee), std::move(arguments));
}

Result<Value> construct(const Expr& node, EvalRuntime& runtime, Frame& frame) {
    ast::List<ast::CallArgument> sources =
        as<ast::Call>(as<ast::Unary>(node.source)->argument)->arguments;
    Value callee = TRY(run(node.first, runtime, frame));
    CallArguments arguments = TRY(arguments_of(node, sources, runtime, frame));
    return runtime.call_value(std::move(callee), std::move(arguments));
}

// A script class's object made by the plan its site learned for the
// class; any other callee as `construct` calls it.
Result<Value> construct_by_names(const Expr& node, EvalRuntime& runtime, Frame& frame) {
    ast::List<ast::CallArgument> sources =
        as<ast::Call>(as<ast::Unary>(node.source)->argument)->arguments;
    Value callee = TRY(run(node.first, runtime, frame));
    auto value_of = [&](size_t i) { return run(node.arguments[i], runtime, frame); };
    if (std::optional<Result<Value>> made = object_model::construct_at_site(
            runtime, *node.construction_site, callee, sources, value_of))
        return std::move(*made);
    CallArguments arguments = TRY(arguments_of(node, sources, runtime, frame));
    return runtime.call_value(std::move(callee), std::move(arguments));
}

} // namespace operations

} // namespace tevo::lowered
