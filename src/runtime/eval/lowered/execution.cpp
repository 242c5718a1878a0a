// Running lowered nodes. Each operation does what the tree walker does for
// the node it was lowered from, in the same order, through the same
// runtime calls; only finding the node's operation and its local names is
// done ahead.

#include "common/names.h"
#include "common/stack.h"
#include "runtime/eval/argument_binding.h"
#include "runtime/eval/binary_operators.h"
#include "runtime/eval/call_frame.h"
#include "runtime/eval/declarations.h"
#include "runtime/eval/eval_runtime.h"
#include "runtime/eval/indexing.h"
#include "runtime/eval/lowered/for_loops.h"
#include "runtime/eval/lowered/nodes.h"
#include "runtime/eval/lowered/slot_calls.h"
#include "runtime/eval/plain_call_frame.h"
#include "runtime/eval/statement_list.h"
#include "runtime/object/method_scope.h"
#include "runtime/object/model.h"
#include "runtime/object/object.h"
#include "runtime/value/function.h"
#include "runtime/value/records.h"
#include "runtime/value/text_positions.h"

#include <cstddef>
#include <new>

namespace tevo::lowered {

using ast::as;

namespace {

// The value a local name holds, where it is bound; null when it is not
// where lowering placed it (the name walk then decides).
const Value* local_place(const Expr& node, Frame& frame);

Result<void> call_into(const Expr& node, EvalRuntime& runtime, Frame& frame, Value& result);

// The number of a literal or of a slot holding one, which evaluating the
// operand would give with nothing else done.
bool number_at_hand(const Expr* operand, Frame& frame, double& number) {
    if (operand->number_at == Expr::NumberAt::Literal) {
        number = operand->number;
        return true;
    }
    if (operand->number_at == Expr::NumberAt::Slot && frame.slots &&
        frame.slots[operand->slot].is_number()) {
        number = frame.slots[operand->slot].as_number();
        return true;
    }
    return false;
}

// A number put into a slot that holds none of a record's counts (Null or a
// number): nothing to release first.
[[gnu::always_inline]] inline void put_number(Value& slot, double number) {
    new (&slot) Value(Value::number(number));
}

// The arithmetic of two numbers, its commonest operators inlined where
// lowered nodes make their numbers (GCC would not always do it).
[[gnu::always_inline]] inline double arithmetic_inline(BinaryOp op, double left, double right) {
    if (op == BinaryOp::Add)
        return left + right;
    if (op == BinaryOp::Subtract)
        return left - right;
    if (op == BinaryOp::Multiply)
        return left * right;
    if (op == BinaryOp::Modulo)
        return remainder_of(left, right);
    return runtime::arithmetic_number(op, left, right);
}

// The value of a call taken as a number. The commonest value, a number,
// holds nothing to release: the place is let go only when it holds more
// (a failed call leaves it Null).
[[gnu::noinline]] Result<double> number_called(const Expr& call, EvalRuntime& runtime,
                                               Frame& frame) {
    union Place {
        Place() : value() {}
        ~Place() {}
        Value value;
    } place;
    Result<void> called = call_into(call, runtime, frame, place.value);
    if (called.is_error()) [[unlikely]] {
        place.value.~Value();
        return called.release_error();
    }
    if (place.value.is_number()) [[likely]]
        return place.value.as_number();
    Result<double> number = runtime.value_to_number(place.value);
    place.value.~Value();
    return number;
}

// The number an operand of arithmetic gives, evaluated then coerced as the
// operator does; nested arithmetic, literals and locals holding numbers
// give theirs without making a Value on the way.
Result<double> number_of(const Expr* operand, EvalRuntime& runtime, Frame& frame) {
    if (operand->run == operations::arithmetic) {
        double left;
        double right;
        if (!number_at_hand(operand->first, frame, left))
            left = TRY(number_of(operand->first, runtime, frame));
        if (!number_at_hand(operand->second, frame, right))
            right = TRY(number_of(operand->second, runtime, frame));
        return arithmetic_inline(operand->op, left, right);
    }
    if (operand->run == operations::number)
        return operand->number;
    if (operand->run == operations::local) {
        const Value* place = local_place(*operand, frame);
        if (place && place->is_number()) [[likely]]
            return place->as_number();
    }
    if (operand->run == operations::call)
        return number_called(*operand, runtime, frame);
    Value value = TRY(run(operand, runtime, frame));
    return runtime.value_to_number(value);
}

// The value of an operand; arithmetic makes its number without the
// dispatch.
[[gnu::always_inline]] inline Result<Value> value_of(const Expr* operand, EvalRuntime& runtime,
                                                     Frame& frame) {
    if (operand->run == operations::arithmetic)
        return Value::number(TRY(number_of(operand, runtime, frame)));
    return run(operand, runtime, frame);
}

struct NumberPair {
    double left;
    double right;
};

// The number of an operand whose coercion would do nothing (a literal, a
// slot holding a number, arithmetic), evaluated; nullopt, with nothing
// evaluated, for any other operand.
Result<std::optional<double>> plain_number(const Expr* operand, EvalRuntime& runtime,
                                           Frame& frame) {
    double number;
    if (number_at_hand(operand, frame, number))
        return std::optional<double>(number);
    if (operand->run == operations::arithmetic)
        return std::optional<double>(TRY(number_of(operand, runtime, frame)));
    return std::optional<double>();
}

// The operands of a numeric comparison: both evaluated before either is
// coerced. An operand that gives a number has nothing to coerce, so the
// pair is taken operand by operand when the left one gives a number, and
// the right one is taken as a number when it gives one.
Result<NumberPair> compared_numbers(const Expr& node, EvalRuntime& runtime, Frame& frame) {
    if (std::optional<double> left = TRY(plain_number(node.first, runtime, frame)))
        return NumberPair{*left, TRY(number_of(node.second, runtime, frame))};
    Value left = TRY(run(node.first, runtime, frame));
    if (std::optional<double> right = TRY(plain_number(node.second, runtime, frame)))
        return NumberPair{TRY(runtime.value_to_number(left)), *right};
    Value right = TRY(run(node.second, runtime, frame));
    double l = TRY(runtime.value_to_number(left));
    return NumberPair{l, TRY(runtime.value_to_number(right))};
}

// Whether an equality holds: both operands evaluated, then compared; two
// numbers are equal in every equality family exactly when == holds.
Result<bool> equality_holds(const Expr& node, EvalRuntime& runtime, Frame& frame) {
    BinaryOp op = as<ast::Binary>(node.source)->op;
    Value left;
    if (std::optional<double> l = TRY(plain_number(node.first, runtime, frame))) {
        if (std::optional<double> r = TRY(plain_number(node.second, runtime, frame))) {
            bool negated = op == BinaryOp::StrictNotEqual || op == BinaryOp::NumericNotEqual;
            return (*l == *r) != negated;
        }
        left = Value::number(*l);
    } else {
        left = TRY(run(node.first, runtime, frame));
    }
    Value right = TRY(run(node.second, runtime, frame));
    Value equal = TRY(runtime::equality_of(runtime, op, left, right));
    return equal.as_boolean();
}

// The truth of a condition. A numeric comparison or an equality answers
// without making its Boolean.
[[gnu::noinline]] Result<bool> truth_in_general(const Expr* test, EvalRuntime& runtime,
                                                Frame& frame) {
    if (test->run == operations::numeric_order) {
        NumberPair operands = TRY(compared_numbers(*test, runtime, frame));
        return runtime::numeric_order_holds(test->op, operands.left, operands.right);
    }
    if (test->run == operations::equality)
        return equality_holds(*test, runtime, frame);
    if (test->run == operations::text_order)
        return text_comparison_holds(*test, runtime, frame);
    Value value = TRY(run(test, runtime, frame));
    return runtime.value_is_truthy(value);
}

// ...where a comparison of numbers at hand on both sides, the commonest
// condition, is made where the branch is taken: nothing to evaluate or
// coerce.
[[gnu::always_inline]] inline Result<bool> truth_of(const Expr* test, EvalRuntime& runtime,
                                                    Frame& frame) {
    double left;
    double right;
    if (test->run == operations::numeric_order && number_at_hand(test->first, frame, left) &&
        number_at_hand(test->second, frame, right)) [[likely]]
        return runtime::numeric_order_holds(test->op, left, right);
    return truth_in_general(test, runtime, frame);
}

// The scope `hops` up from `scope`, which lowering counted; null if the
// chain is shorter after all.
Environment* scope_up(const EnvRef& scope, uint32_t hops) {
    Environment* holder = scope.get();
    for (uint32_t hop = 0; hop < hops && holder; ++hop)
        holder = holder->parent();
    return holder;
}

// The scope `depth` scopes up from the one a free name is read in. The
// scopes open in a slot frame are none of them: the names around it are
// counted from the scope its function was made in. A method scope still
// to be made is no scope yet: null, as for a chain that is too short.
Environment* free_name_scope(uint32_t depth, Frame& frame) {
    if (!frame.slots)
        return scope_up(frame.scope, depth);
    return depth >= frame.depth ? scope_up(*frame.parent, depth - frame.depth) : nullptr;
}

// The binding of a local where lowering placed it, found by name in its
// scope when it is not there.
Binding* local_binding(const Expr& node, const EnvRef& scope) {
    Environment* holder = scope_up(scope, node.hops);
    if (!holder)
        return nullptr;
    const Environment::Bindings& bindings = holder->bindings();
    if (node.index < bindings.size() && bindings[node.index].name == node.name) [[likely]]
        return const_cast<Binding*>(&bindings[node.index]); // the holder itself is not const
    return holder->find_here(node.name);
}

const Value* local_place(const Expr& node, Frame& frame) {
    if (frame.slots) [[likely]]
        return &frame.slots[node.slot];
    const Environment* holder = scope_up(frame.scope, node.hops);
    if (!holder)
        return nullptr;
    const Environment::Bindings& bindings = holder->bindings();
    if (node.index < bindings.size() && bindings[node.index].name == node.name) [[likely]]
        return &bindings[node.index].value;
    return nullptr;
}

void store_local(Binding& binding, Value value) {
    if (binding.is_weak) [[unlikely]]
        Environment::store(binding, std::move(value), false);
    else
        binding.value = stored(std::move(value));
}

// Whether `name := v` may store into the binding itself: a Ref or an alias
// passes the write on, which the general assignment does.
bool written_in_place(const Binding* binding) {
    return binding && binding->is_mutable && !binding->value.is(Kind::Ref) && !binding->value.is(Kind::AliasRef);
}

// Whether `name op= number` may update the binding itself: it holds a
// number.
bool updated_in_place(const Binding* binding) {
    return binding && binding->is_mutable && binding->value.is_number();
}

// A free name's binding in `holder` where it was found last time.
Binding* binding_found_before(const Expr& node, Environment& holder) {
    const Environment::Bindings& bindings = holder.bindings();
    if (node.found_at < bindings.size() && bindings[node.found_at].name == node.name) [[likely]]
        return const_cast<Binding*>(&bindings[node.found_at]); // the holder itself is not const
    return nullptr;
}

// A free name's binding in `holder`: where it was found last time, else by
// name there (remembering where); null when the scope does not hold it.
Binding* binding_in(const Expr& node, Environment& holder) {
    if (Binding* binding = binding_found_before(node, holder)) [[likely]]
        return binding;
    Binding* binding = holder.find_here(node.name);
    if (binding)
        node.found_at = static_cast<uint32_t>(binding - holder.bindings().data());
    return binding;
}

// A free name's binding where it was found last time, in the scope the
// resolver placed it in; null when it is not there.
inline const Binding* free_binding_found_before(const Expr& node, Frame& frame) {
    std::optional<uint32_t> depth = as<ast::Identifier>(node.source)->binding_depth;
    if (!depth || (frame.slots && *depth < frame.depth)) [[unlikely]]
        return nullptr;
    Environment* holder = free_name_scope(*depth, frame);
    return holder ? binding_found_before(node, *holder) : nullptr;
}

// The callee of a call; a free name (a function declared around the
// caller) read as free_name reads it where it was found last time.
Result<Value> callee_of(const Expr* callee, EvalRuntime& runtime, Frame& frame) {
    if (callee->run == operations::free_name)
        if (const Binding* binding = free_binding_found_before(*callee, frame)) [[likely]]
            return followed(runtime, binding->value);
    return run(callee, runtime, frame);
}

// The binding of a free name in the scope the resolver placed it in (a
// known number of hops up); null when there is no such scope or it does
// not hold the name, and the scope's own lookup is to decide.
Binding* free_binding(const Expr& node, std::optional<uint32_t> depth, Frame& frame) {
    Environment* holder = depth ? free_name_scope(*depth, frame) : nullptr;
    return holder ? binding_in(node, *holder) : nullptr;
}

// A block with a scope of its own, in a dynamic-scope layer of its own.
[[gnu::noinline]] Flow run_scoped_block(const Block& block, EvalRuntime& runtime, Frame& frame) {
    SpecialPropsLayer layer(runtime);
    if (!frame.slots) {
        Frame inner(Environment::make(frame.scope), frame);
        return inner.leave_scope(runtime, inner.scope, run_list(block.list, runtime, inner));
    }
    frame.open(*block.shape);
    return frame.close(runtime, run_list(block.list, runtime, frame));
}

// A block, in a dynamic-scope layer of its own.
[[gnu::always_inline]] inline Flow run_block(const Block& block, EvalRuntime& runtime,
                                             Frame& frame) {
    if (block.own_scope)
        return run_scoped_block(block, runtime, frame);
    SpecialPropsLayer layer(runtime);
    return run_list(block.list, runtime, frame);
}

// Whether the value a block returns was read without running anything (a
// literal, or a local in its slot that holds no alias), and left for the
// call.
[[gnu::always_inline]] inline bool returned_at_hand(const Expr& value, Frame& frame) {
    if (value.number_at == Expr::NumberAt::Literal) {
        *frame.returned = Value::number(value.number);
        return true;
    }
    if (!frame.slots || frame.slots[value.slot].is(Kind::AliasRef)) [[unlikely]]
        return false;
    *frame.returned = frame.slots[value.slot];
    return true;
}

// A while loop's steps in lowered nodes (loop_order.h): the passes, and
// the tests, run in the slot frame's scopes, made once before them, when
// every pass would make them.
struct LoweredWhileLoop : FlowOutcomes {
    const Stmt& loop;
    EvalRuntime& runtime;

    [[gnu::always_inline]] ScopesForLoop passes() { return ScopesForLoop(loop, frame); }
    [[gnu::always_inline]] Result<bool> test() { return truth_of(loop.expression, runtime, frame); }
    [[gnu::always_inline]] Flow pass() { return run_block(*loop.block, runtime, frame); }
};

// A range loop's numbers: each end evaluated, then coerced.
struct LoweredRangeLoop : LoweredForLoop {
    [[gnu::always_inline]] Result<runtime::NumberRange> range() {
        double start = TRY(number_of(loop.expression->first, runtime, frame));
        double end = TRY(number_of(loop.expression->second, runtime, frame));
        return runtime::number_range(start, end);
    }
};

// The general assignment, in the frame's scope; a slot frame goes back to
// its slots after it if it can.
Result<Value> assign_in_scope(const Expr& node, EvalRuntime& runtime, Frame& frame, Value right) {
    BackToSlots back(frame);
    return runtime.assign(as<ast::Assignment>(node.source), std::move(right), frame.environment());
}

// The lowered body of a function a call site can run without an argument
// list: a plain function (neither async nor a method, nor forwarded) whose
// lowered body binds arguments as given, called with one argument per
// parameter.
const LoweredBody* directly_callable(EvalRuntime& runtime, const FunctionValue& function,
                                     size_t count) {
    if (function.is_async || function.method || function.body->kind == FunctionBody::Kind::Forwarded ||
        function.params.size() != count)
        return nullptr;
    const LoweredBody* body = lowered_body_of(runtime, function);
    return body && body->binds_arguments_as_given ? body : nullptr;
}

// The slots of a call, on the C++ stack: the values of its first `bound`
// names, released last to first as a scope releases its bindings. The
// first `unmade` are left for the caller to make (fill makes those it
// could not).
class Slots {
public:
    explicit Slots(size_t count, size_t unmade = 0) : m_count(count) { fill(unmade, count); }
    Slots(const Slots&) = delete;
    Slots& operator=(const Slots&) = delete;
    ~Slots() {
        for (size_t i = m_count; i-- > 0;)
            data()[i].~Value();
    }
    Value* data() { return std::launder(reinterpret_cast<Value*>(m_storage)); }
    void fill(size_t first, size_t end) {
        for (size_t i = first; i < end; ++i)
            new (&m_storage[i * sizeof(Value)]) Value();
    }

private:
    size_t m_count;
    alignas(Value) std::byte m_storage[LoweredBody::kMaxSlots * sizeof(Value)];
};

// Leaves a call's frame as the call scope is left. A frame that made no
// scope is left as a scope held by nothing else: with no object alive that
// it could demolish nothing is to be done (the slots are released with the
// frame); otherwise the scope is made now and left as any.
[[gnu::always_inline]] inline void leave_frame(EvalRuntime& runtime, Frame& frame, Flow& outcome) {
    if (frame.slots && !object_model::may_demolish(*runtime.eval_state().demolishable_objects, [&] {
            return frame.slots_bind_collection();
        })) [[likely]]
        return;
    outcome = frame.leave_scope(runtime, frame.environment(), outcome);
}

// The body's outcome, its statements run in the frame.
[[gnu::always_inline]] inline Flow body_outcome(EvalRuntime& runtime, const LoweredBody& body,
                                                Frame& frame) {
    if (body.expression) [[unlikely]] {
        *frame.returned = TRY_STEP(frame, value_of(body.expression, runtime, frame));
        return Flow::Return;
    }
    if (!body.final_expression) [[likely]]
        return run_list(body.top, runtime, frame);
    Flow outcome = run_list(body.top, runtime, frame);
    if (outcome != Flow::Normal)
        return outcome;
    // The value of a final expression statement is the result.
    final_value(runtime, TRY_STEP(frame, value_of(body.final_expression, runtime, frame)),
                *frame.returned);
    return Flow::Return;
}

// The frame of a plain function's call, made as CallFrame is (which
// every call of a user function can run in, a method's included).
struct PlainFunctionFrame : PlainCallFrame {
    PlainFunctionFrame(EvalRuntime& runtime, const FunctionValue& function, const Ref<MethodValue>&)
        : PlainCallFrame(runtime, function) {}
};

// A lowered body run in the frame of a user function's call, in a frame
// whose parameters are bound; its value left in `result` (a Value of the
// caller's that nothing else sees, Null until the call returns).
template <typename CallGuards>
Result<void> run_framed(EvalRuntime& runtime, const FunctionValue& function,
                        const Ref<MethodValue>& method, const LoweredBody& body, Frame& callee,
                        bool check_fallthrough, Value& result) {
    CallGuards call(runtime, function, method);
    callee.returned = &result;
    Flow outcome = body_outcome(runtime, body, callee);
    leave_frame(runtime, callee, outcome);
    Result<void> checked = outcome == kFailed ? std::move(*callee.failure)
                                              : check_call_outcome(runtime, function, outcome,
                                                                   result, check_fallthrough);
    // A value the call does not give is released before the call's frame
    // closes, as the tree walker's outcome is.
    if (checked.is_error()) [[unlikely]]
        result = Value();
    return checked;
}

// An argument of a direct call, made in its slot (not made yet). A number
// that evaluating it would give with nothing else done is stored as it
// is, without a Value on the way.
Result<void> argument_into(const Expr* argument, EvalRuntime& runtime, Frame& frame, Value& slot) {
    double number;
    bool is_number = number_at_hand(argument, frame, number);
    if (!is_number && argument->run == operations::arithmetic) {
        // Arithmetic on two numbers at hand (`n - 1`) is made here.
        double left;
        double right;
        if (number_at_hand(argument->first, frame, left) &&
            number_at_hand(argument->second, frame, right))
            number = arithmetic_inline(argument->op, left, right);
        else
            number = TRY(number_of(argument, runtime, frame));
        is_number = true;
    }
    if (is_number) {
        put_number(slot, number);
        return {};
    }
    Result<Value> value = run(argument, runtime, frame);
    if (value.is_error())
        return value.release_error();
    new (&slot) Value(stored(std::move(value.value())));
    return {};
}

// A direct call into a body whose names live in a scope: its arguments
// bound there as they are, then `__argc__`.
[[gnu::noinline]] Result<void> call_in_scope(const Expr& node, EvalRuntime& runtime, Frame& frame,
                                             const FunctionValue& function, const LoweredBody& body,
                                             Value& result) {
    size_t count = node.arguments.size();
    Frame callee(Environment::make(function.env));
    const ast::List<ast::Parameter>& params = function.params;
    for (size_t i = 0; i < count; ++i)
        bind_argument(*callee.scope, params[i], TRY(run(node.arguments[i], runtime, frame)));
    bind_argument_count(*callee.scope, count);
    if (stack_nearly_exhausted())
        return TevoCoreError::stack_exhausted();
    BackToSlots back(frame);
    CallerScope caller(runtime, frame);
    return run_framed<PlainFunctionFrame>(runtime, function, function.method, body, callee, true,
                                          result);
}

// A call of a lowered function as the general call makes it: the
// arguments evaluated in order, each bound as it is, then `__argc__`, all
// straight into the call's slots (or its scope); the caller's scope
// current for the call. The caller holds the function for the call.
Result<void> call_directly(const Expr& node, EvalRuntime& runtime, Frame& frame,
                           const FunctionValue& function, const LoweredBody& body, Value& result) {
    if (!body.slot_frame) [[unlikely]]
        return call_in_scope(node, runtime, frame, function, body, result);
    size_t count = node.arguments.size();
    // The arguments and `__argc__` are made in their slots.
    Slots slots(body.slot_count, count + 1);
    Value* values = slots.data();
    for (size_t i = 0; i < count; ++i) {
        Result<void> made = argument_into(node.arguments[i], runtime, frame, values[i]);
        if (made.is_error()) [[unlikely]] {
            slots.fill(i, count + 1);
            return made;
        }
    }
    put_number(values[count], static_cast<double>(count)); // `__argc__`
    Frame callee(values, static_cast<uint32_t>(count + 1), body, function.env);
    if (stack_nearly_exhausted()) [[unlikely]]
        return TevoCoreError::stack_exhausted();
    BackToSlots back(frame);
    CallerScope caller(runtime, frame);
    return run_framed<PlainFunctionFrame>(runtime, function, function.method, body, callee, true,
                                          result);
}

// The callee of a call site where it is bound, when reading it there is
// all its evaluation does: a free name where it was found last time, or a
// local in its slot.
const Value* callee_in_place(const Expr* callee, Frame& frame) {
    if (callee->run == operations::free_name) {
        const Binding* binding = free_binding_found_before(*callee, frame);
        return binding ? &binding->value : nullptr;
    }
    return callee->run == operations::local && frame.slots ? &frame.slots[callee->slot] : nullptr;
}

// A call of anything but a function called directly: its arguments
// evaluated, then the general call.
[[gnu::noinline]] Result<Value> call_generally(const Expr& node, EvalRuntime& runtime, Frame& frame,
                                               Value callee) {
    CallArguments arguments;
    arguments.positional.reserve(node.arguments.size());
    for (const Expr* argument : node.arguments)
        arguments.positional.push_back(TRY(run(argument, runtime, frame)));
    BackToSlots back(frame);
    CallerScope caller(runtime, frame);
    return runtime.call_value(std::move(callee), std::move(arguments));
}

// A call, its value left in `result` (Null, and seen by nothing else
// until the call is done). A function bound to a name is held for the
// call without a Value on the way.
Result<void> call_into(const Expr& node, EvalRuntime& runtime, Frame& frame, Value& result) {
    const Value* place = callee_in_place(node.first, frame);
    if (place && place->is(Kind::Function)) [[likely]] {
        Ref<FunctionValue> function = place->ref<FunctionValue>();
        if (const LoweredBody* body = directly_callable(runtime, *function, node.arguments.size()))
            [[likely]]
            return call_directly(node, runtime, frame, *function, *body, result);
        result = TRY(
            call_generally(node, runtime, frame, Value::from(Kind::Function, std::move(function))));
        return {};
    }
    Value callee = TRY(callee_of(node.first, runtime, frame));
    if (callee.is(Kind::Function)) {
        const FunctionValue& function = *callee.as<FunctionValue>();
        if (const LoweredBody* body = directly_callable(runtime, function, node.arguments.size()))
            return call_directly(node, runtime, frame, function, *body, result);
    }
    result = TRY(call_generally(node, runtime, frame, std::move(callee)));
    return {};
}

// The slot of a local that `name := value` stores into as it is: a
// mutable one holding no Ref.
[[gnu::always_inline]] inline Value* slot_written_in_place(const Expr& node, Frame& frame) {
    if (!frame.slots) [[unlikely]]
        return nullptr;
    Value& slot = frame.slots[node.slot];
    return frame.slot_is_mutable(node) && !slot.is(Kind::Ref) && !slot.is(Kind::AliasRef) ? &slot
                                                                                          : nullptr;
}

// `name := right` on a local not in a slot it writes in place.
Result<Value> assign_local_given(const Expr& node, EvalRuntime& runtime, Frame& frame,
                                 Value right) {
    if (!frame.slots)
        if (Binding* binding = local_binding(node, frame.scope); written_in_place(binding)) {
            store_local(*binding, right);
            return right;
        }
    return assign_in_scope(node, runtime, frame, std::move(right));
}

// `name op= number` done in the slot of a mutable local holding a number;
// null (nothing done) otherwise.
[[gnu::always_inline]] inline Value* updated_in_slot(const Expr& node, Frame& frame,
                                                     double operand) {
    if (!frame.slots) [[unlikely]]
        return nullptr;
    Value& slot = frame.slots[node.slot];
    if (!frame.slot_is_mutable(node) || !slot.is_number()) [[unlikely]]
        return nullptr;
    put_number(slot, runtime::arithmetic_number(node.op, slot.as_number(), operand));
    return &slot;
}

// `name += text` and its kin on a local in a slot holding a number: the
// text taken as a number as the general assignment takes it (which runs
// nothing else), the number updated in the slot. Kept out of the numeric
// path's way.
[[gnu::noinline]] Result<Value> update_local_with_text(const Expr& node, EvalRuntime& runtime,
                                                       Frame& frame, Value right) {
    if (frame.slots && frame.slot_is_mutable(node) && frame.slots[node.slot].is_number()) {
        double operand = TRY(runtime.value_to_number(right));
        Value& slot = frame.slots[node.slot];
        slot = runtime::arithmetic_on(node.op, slot.as_number(), operand);
        return slot;
    }
    return assign_in_scope(node, runtime, frame, std::move(right));
}

// `name op= right` on a local, with its right side evaluated, where it is
// not updated in its slot.
Result<Value> update_local_given(const Expr& node, EvalRuntime& runtime, Frame& frame,
                                 Value right) {
    if (right.is_number()) {
        if (frame.slots) {
            if (Value* slot = updated_in_slot(node, frame, right.as_number()))
                return *slot;
        } else if (Binding* binding = local_binding(node, frame.scope); updated_in_place(binding)) {
            Value result =
                runtime::arithmetic_on(node.op, binding->value.as_number(), right.as_number());
            store_local(*binding, result);
            return result;
        }
    } else if (right.is_string()) {
        return update_local_with_text(node, runtime, frame, std::move(right));
    }
    return assign_in_scope(node, runtime, frame, std::move(right));
}

// `name op= right` on a free name holding a number, with its right side
// evaluated, done where the resolver placed the name; null (nothing done)
// when the general assignment is to do it.
[[gnu::always_inline]] inline Binding* free_binding_updated(const Expr& node, Frame& frame,
                                                            const Value& right) {
    if (!right.is_number())
        return nullptr;
    auto* assignment = as<ast::Assignment>(node.source);
    Binding* binding =
        free_binding(node, as<ast::Identifier>(assignment->left)->binding_depth, frame);
    if (!updated_in_place(binding))
        return nullptr;
    Value result = Value::number(
        runtime::arithmetic_number(node.op, binding->value.as_number(), right.as_number()));
    // A number replaces a number: nothing to release, nothing to share.
    if (binding->is_weak) [[unlikely]]
        store_local(*binding, std::move(result));
    else
        binding->value.swap(result);
    return binding;
}

} // namespace

Flow run_list(const StatementList& list, EvalRuntime& runtime, Frame& frame) {
    return run_statements(
        FlowOutcomes{frame}, runtime, list.statements,
        [&](const Stmt* statement) { return statement->run(*statement, runtime, frame); });
}

bool takes_slots(const LoweredBody& body, const FunctionValue& function, const CallArguments& arguments) {
    return arguments.named.empty() && takes_slots(body, function, arguments.positional.size());
}

bool takes_slots(const LoweredBody& body, const FunctionValue& function, size_t count) {
    return body.slot_frame && count == function.params.size();
}

Result<Value> call_with_slots(EvalRuntime& runtime, const LoweredBody& body,
                              const FunctionValue& function, const EnvRef& defining_scope,
                              const Ref<MethodValue>& method, CallArguments& arguments,
                              bool check_fallthrough) {
    return call_with_slot_values(runtime, body, function, defining_scope, method,
                                 arguments.positional.data(), arguments.positional.size(),
                                 check_fallthrough);
}

Result<Value> call_with_slot_values(EvalRuntime& runtime, const LoweredBody& body,
                                    const FunctionValue& function, const EnvRef& defining_scope,
                                    const Ref<MethodValue>& method, Value* arguments, size_t count,
                                    bool check_fallthrough) {
    Slots slots(body.slot_count);
    Value* values = slots.data();
    bind_arguments(values, arguments, count);
    Frame callee(values, static_cast<uint32_t>(count + 1), body, defining_scope);
    Value result;
    TRY(run_framed<CallFrame>(runtime, function, method, body, callee, check_fallthrough, result));
    return result;
}

Result<void> run_method_frame(EvalRuntime& runtime, const LoweredBody& body,
                              const FunctionValue& function, const Ref<MethodValue>& method,
                              Frame& callee, Value& result) {
    return run_framed<CallFrame>(runtime, function, method, body, callee, true, result);
}

EnvRef scope_of(const CallerScopeEntry& entry) {
    return entry.frame ? entry.frame->environment() : entry.scope;
}

Result<ControlFlow> run_body(EvalRuntime& runtime, const LoweredBody& body,
                             const EnvRef& call_scope) {
    Value returned;
    Frame frame(call_scope, &returned);
    return frame.control_flow_of(run_body(runtime, body, frame));
}

Flow run_body(EvalRuntime& runtime, const LoweredBody& body, Frame& frame) {
    return body_outcome(runtime, body, frame);
}

namespace operations {

Result<Value> local(const Expr& node, EvalRuntime& runtime, Frame& frame) {
    if (frame.slots) [[likely]]
        return followed(runtime, frame.slots[node.slot]);
    const EnvRef& scope = frame.scope;
    if (const Environment* holder = scope_up(scope, node.hops)) [[likely]] {
        const Environment::Bindings& bindings = holder->bindings();
        if (node.index < bindings.size() && bindings[node.index].name == node.name) [[likely]]
            return followed(runtime, bindings[node.index].value);
    }
    // Not where lowering placed it: the name walk decides.
    Value value = TRY(scope->get_resolved(as<ast::Identifier>(node.source)->binding_depth, node.name));
    return followed(runtime, value);
}

// A free name resolved to a scope a known number of hops up is read where
// it was found last time, if it is still there; else the scope's own
// lookup answers, then the name walk.
Result<Value> free_name(const Expr& node, EvalRuntime& runtime, Frame& frame) {
    if (const Binding* binding = free_binding_found_before(node, frame)) [[likely]]
        return followed(runtime, binding->value);
    std::optional<uint32_t> depth = as<ast::Identifier>(node.source)->binding_depth;
    bool in_slots = frame.slots != nullptr;
    if (depth && (!in_slots || *depth >= frame.depth)) [[likely]] {
        if (Environment* holder = free_name_scope(*depth, frame)) {
            // A field the method scope has not bound yet, read at its place
            // before any search of the scope's names.
            if (holder->lazy_bindings())
                if (std::optional<Value> field = object_model::method_field(*holder, node.name))
                    return std::move(*field);
            if (const Binding* binding = binding_in(node, *holder))
                return followed(runtime, binding->value);
        }
        // The slots hold none of the free names: the walk starts above them.
        if (in_slots) {
            // A name of a method scope still to be made: answered as the
            // scope would answer it, or looked up above the scope when it
            // binds no such name.
            if (*depth == frame.depth && frame.method_scope_pending()) {
                if (std::optional<Value> known = frame.pending->read(node.name, node.field_site))
                    return std::move(*known);
                if (!object_model::PendingMethodScope::binds_others(node.name)) {
                    Value value = TRY(frame.pending->above()->get_resolved(std::nullopt, node.name));
                    return followed(runtime, value);
                }
            }
            Value value = TRY(frame.parent_scope()->get_resolved(*depth - frame.depth, node.name));
            return followed(runtime, value);
        }
    }
    BackToSlots back(frame);
    Value value = TRY(frame.environment()->get_resolved(depth, node.name));
    return followed(runtime, value);
}

Result<Value> number(const Expr& node, EvalRuntime&, Frame&) {
    return Value::number(node.number);
}

Result<Value> string(const Expr& node, EvalRuntime&, Frame&) {
    return Value::string(as<ast::StringLiteral>(node.source)->value);
}

Result<Value> boolean(const Expr& node, EvalRuntime&, Frame&) {
    return Value::boolean(as<ast::BooleanLiteral>(node.source)->value);
}

Result<Value> null(const Expr&, EvalRuntime&, Frame&) {
    return Value();
}

// Each operand is coerced right after it is evaluated.
Result<Value> arithmetic(const Expr& node, EvalRuntime& runtime, Frame& frame) {
    return Value::number(TRY(number_of(&node, runtime, frame)));
}

Result<Value> numeric_order(const Expr& node, EvalRuntime& runtime, Frame& frame) {
    NumberPair operands = TRY(compared_numbers(node, runtime, frame));
    return runtime::numeric_order_on(as<ast::Binary>(node.source)->op, operands.left, operands.right);
}

Result<Value> equality(const Expr& node, EvalRuntime& runtime, Frame& frame) {
    return Value::boolean(TRY(equality_holds(node, runtime, frame)));
}

Result<Value> ternary(const Expr& node, EvalRuntime& runtime, Frame& frame) {
    bool truth = TRY(truth_of(node.first, runtime, frame));
    return run(truth ? node.second : node.third, runtime, frame);
}

Result<Value> negate(const Expr& node, EvalRuntime& runtime, Frame& frame) {
    Value operand = TRY(run(node.first, runtime, frame));
    return Value::number(-TRY(runtime.value_to_number(operand)));
}

Result<Value> plus(const Expr& node, EvalRuntime& runtime, Frame& frame) {
    Value operand = TRY(run(node.first, runtime, frame));
    return Value::number(TRY(runtime.value_to_number(operand)));
}

Result<Value> logical_not(const Expr& node, EvalRuntime& runtime, Frame& frame) {
    Value operand = TRY(run(node.first, runtime, frame));
    return Value::boolean(!TRY(runtime.value_is_truthy(operand)));
}

Result<Value> tree_walked(const Expr& node, EvalRuntime& runtime, Frame& frame) {
    BackToSlots back(frame);
    return runtime.eval_expression(node.source, frame.environment());
}

// A container read as it is (or held in a shared cell) at a number takes
// neither a dereference nor a coercion.
Result<Value> index(const Expr& node, EvalRuntime& runtime, Frame& frame) {
    Value object = TRY(run(node.first, runtime, frame));
    std::optional<double> number = TRY(plain_number(node.second, runtime, frame));
    const Value& container = object.is(Kind::Cell) ? cell_content(object) : object;
    if (number && runtime::read_as_is(container.kind())) [[likely]]
        return runtime::element_at(container, runtime::position_of(*number));
    Value position = number ? Value::number(*number) : TRY(run(node.second, runtime, frame));
    return runtime.eval_index(object, position);
}

// `name := value` on a local: stored where the name is bound, unless the
// binding is immutable or holds a Ref, which the general assignment
// handles (with its errors and Ref following).
Result<Value> assign_local(const Expr& node, EvalRuntime& runtime, Frame& frame) {
    Value right = TRY(run(node.second, runtime, frame));
    if (Value* slot = slot_written_in_place(node, frame)) [[likely]] {
        *slot = stored(right);
        return right;
    }
    return assign_local_given(node, runtime, frame, std::move(right));
}

// `name += number` and its kin on a local holding a number: the number
// is updated where it is bound, as the general assignment does.
Result<Value> update_local(const Expr& node, EvalRuntime& runtime, Frame& frame) {
    std::optional<double> number = TRY(plain_number(node.second, runtime, frame));
    if (number) [[likely]]
        if (Value* slot = updated_in_slot(node, frame, *number))
            return *slot;
    Value right = number ? Value::number(*number) : TRY(run(node.second, runtime, frame));
    return update_local_given(node, runtime, frame, std::move(right));
}

// An assignment lowering has no place for. A plain write to a free name
// that a method scope would bind to a live alias of a field is stored into
// the field without binding the alias.
Result<Value> assign_in_general(const Expr& node, Value right, EvalRuntime& runtime, Frame& frame) {
    auto* assignment = as<ast::Assignment>(node.source);
    std::optional<uint32_t> depth = as<ast::Identifier>(node.first->source)->binding_depth;
    if (reads_free_name(*node.first) && assignment->op == AssignOp::Assign &&
        !assignment->is_weak_write && depth) {
        Environment* holder = free_name_scope(*depth, frame);
        std::optional<Result<void>> written;
        if (holder && holder->lazy_bindings())
            written = object_model::write_method_field(runtime, *holder, node.name, right);
        // A field of a method scope still to be made, stored as the scope's
        // alias of it would store it.
        else if (!holder && *depth == frame.depth && frame.method_scope_pending())
            written = frame.pending->write(runtime, node.name, right, node.field_site);
        if (written) {
            TRY(std::move(*written));
            return right;
        }
    }
    return assign_in_scope(node, runtime, frame, std::move(right));
}

// `name := value` on a free name (a global read in a loop of the main
// program, a name a closure shares with its maker): stored where the
// resolver placed the name, under the conditions of assign_local.
Result<Value> assign_free(const Expr& node, EvalRuntime& runtime, Frame& frame) {
    Value right = TRY(run(node.second, runtime, frame));
    return assign_free_given(node, runtime, frame, std::move(right));
}

// `name += number` and its kin on a free name holding a number, updated
// where the resolver placed it, as the general assignment does.
Result<Value> update_free(const Expr& node, EvalRuntime& runtime, Frame& frame) {
    Value right = TRY(run(node.second, runtime, frame));
    return update_free_given(node, runtime, frame, std::move(right));
}

Result<Value> assign(const Expr& node, EvalRuntime& runtime, Frame& frame) {
    Value right = TRY(run(node.second, runtime, frame));
    return assign_in_general(node, std::move(right), runtime, frame);
}

Result<Value> call(const Expr& node, EvalRuntime& runtime, Frame& frame) {
    Value result;
    TRY(call_into(node, runtime, frame, result));
    return result;
}

// `name op= value` as a statement on a local: nothing is made of the
// value it gives.
Flow update_local_statement(const Stmt& node, EvalRuntime& runtime, Frame& frame) {
    const Expr& update = *node.expression;
    double at_hand;
    if (number_at_hand(update.second, frame, at_hand) && updated_in_slot(update, frame, at_hand))
        [[likely]]
        return Flow::Normal;
    std::optional<double> number = TRY_STEP(frame, plain_number(update.second, runtime, frame));
    if (number) [[likely]]
        if (updated_in_slot(update, frame, *number))
            return Flow::Normal;
    Value right =
        number ? Value::number(*number) : TRY_STEP(frame, run(update.second, runtime, frame));
    TRY_STEP(frame, update_local_given(update, runtime, frame, std::move(right)));
    return Flow::Normal;
}

// `name := value` as a statement on a local.
Flow assign_local_statement(const Stmt& node, EvalRuntime& runtime, Frame& frame) {
    const Expr& assignment = *node.expression;
    Value right;
    if (assignment.second->run == operations::arithmetic) {
        // A number replacing a number has nothing to release.
        double number = TRY_STEP(frame, number_of(assignment.second, runtime, frame));
        Value* slot = slot_written_in_place(assignment, frame);
        if (slot && slot->is_number()) [[likely]] {
            put_number(*slot, number);
            return Flow::Normal;
        }
        put_number(right, number);
    } else {
        right = TRY_STEP(frame, run(assignment.second, runtime, frame));
    }
    if (Value* slot = slot_written_in_place(assignment, frame)) [[likely]] {
        *slot = stored(std::move(right));
        return Flow::Normal;
    }
    TRY_STEP(frame, assign_local_given(assignment, runtime, frame, std::move(right)));
    return Flow::Normal;
}

// `name op= value` as a statement on a free name.
Flow update_free_statement(const Stmt& node, EvalRuntime& runtime, Frame& frame) {
    const Expr& update = *node.expression;
    Value right = TRY_STEP(frame, value_of(update.second, runtime, frame));
    if (!free_binding_updated(update, frame, right))
        TRY_STEP(frame, assign_in_scope(update, runtime, frame, std::move(right)));
    return Flow::Normal;
}

Flow tree_walked(const Stmt& node, EvalRuntime& runtime, Frame& frame) {
    BackToSlots back(frame);
    return frame.flow_of(runtime.eval_statement(node.source, frame.environment()));
}

Flow expression(const Stmt& node, EvalRuntime& runtime, Frame& frame) {
    TRY_STEP(frame, run(node.expression, runtime, frame));
    return Flow::Normal;
}

Flow declaration(const Stmt& node, EvalRuntime& runtime, Frame& frame) {
    auto* declaration = as<ast::VariableDeclaration>(node.source);
    Value value;
    if (node.expression) {
        value = TRY_STEP(frame, run(node.expression, runtime, frame));
        TRY_STEP(frame, check_declared(runtime, *declaration, value));
    }
    if (frame.slots) [[likely]]
        frame.bind(node.index, stored(std::move(value)));
    else
        declare(*frame.scope, *declaration, std::move(value));
    return Flow::Normal;
}

Flow block(const Stmt& node, EvalRuntime& runtime, Frame& frame) {
    return run_block(*node.block, runtime, frame);
}

Flow if_else(const Stmt& node, EvalRuntime& runtime, Frame& frame) {
    if (TRY_STEP(frame, truth_of(node.expression, runtime, frame))) {
        // A block that returns a value read with nothing run opens no
        // dynamic-scope layer: nothing could see it.
        if (const Expr* value = node.block->returns_at_hand)
            if (returned_at_hand(*value, frame))
                return Flow::Return;
        return run_block(*node.block, runtime, frame);
    }
    if (!node.alternate)
        return Flow::Normal;
    return node.alternate->run(*node.alternate, runtime, frame);
}

Flow postfix_conditional(const Stmt& node, EvalRuntime& runtime, Frame& frame) {
    bool truth = TRY_STEP(frame, truth_of(node.expression, runtime, frame));
    if (condition_lets_run(as<ast::PostfixConditionalStatement>(node.source)->keyword, truth))
        return node.alternate->run(*node.alternate, runtime, frame);
    return Flow::Normal;
}

Flow while_loop(const Stmt& node, EvalRuntime& runtime, Frame& frame) {
    LoweredWhileLoop loop{{frame}, node, runtime};
    return while_holds(loop);
}

Flow range_loop(const Stmt& node, EvalRuntime& runtime, Frame& frame) {
    LoweredRangeLoop loop{{{frame}, node, runtime}};
    return for_each_number(loop);
}

Flow return_value(const Stmt& node, EvalRuntime& runtime, Frame& frame) {
    *frame.returned =
        node.expression ? TRY_STEP(frame, value_of(node.expression, runtime, frame)) : Value();
    return Flow::Return;
}

// Each call's number is taken straight from it.
Flow return_arithmetic_of_calls(const Stmt& node, EvalRuntime& runtime, Frame& frame) {
    const Expr* value = node.expression;
    double left = TRY_STEP(frame, number_called(*value->first, runtime, frame));
    double right = TRY_STEP(frame, number_called(*value->second, runtime, frame));
    *frame.returned = Value::number(runtime::arithmetic_number(value->op, left, right));
    return Flow::Return;
}

Flow loop_next(const Stmt&, EvalRuntime&, Frame&) {
    return Flow::Continue;
}

Flow loop_last(const Stmt&, EvalRuntime&, Frame&) {
    return Flow::Break;
}

} // namespace operations

Result<Value> assign_free_given(const Expr& node, EvalRuntime& runtime, Frame& frame, Value right) {
    auto* assignment = as<ast::Assignment>(node.source);
    if (Binding* binding =
            free_binding(node, as<ast::Identifier>(assignment->left)->binding_depth, frame);
        written_in_place(binding)) {
        store_local(*binding, right);
        return right;
    }
    return operations::assign_in_general(node, std::move(right), runtime, frame);
}

const Binding* free_binding_where_found(const Expr& node, Frame& frame) {
    return free_binding_found_before(node, frame);
}

Result<Value> update_free_given(const Expr& node, EvalRuntime& runtime, Frame& frame, Value right) {
    if (Binding* binding = free_binding_updated(node, frame, right))
        return binding->value;
    return assign_in_scope(node, runtime, frame, std::move(right));
}

} // namespace tevo::lowered
