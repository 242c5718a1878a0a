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
#include "runtime/eval/frame_guards.h"
#include "runtime/eval/indexing.h"
#include "runtime/eval/logical_order.h"
#include "runtime/eval/lowered/for_loops.h"
#include "runtime/eval/lowered/nodes.h"
#include "runtime/eval/lowered/slot_calls.h"
#include "runtime/eval/name_place.h"
#include "runtime/eval/operands.h"
#include "runtime/eval/statement_list.h"
#include "runtime/object/method_scope.h"
#include "runtime/object/model.h"
#include "runtime/object/object.h"
#include "runtime/value/function.h"
#include "runtime/value/name_lookup.h"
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

Result<double> number_of(const Expr* operand, EvalRuntime& runtime, Frame& frame);
Result<std::optional<double>> plain_number(const Expr* operand, EvalRuntime& runtime, Frame& frame);

// A lowered body's operands, as the operand orders take them: a literal,
// or a local in its slot, holding a number gives it in place; arithmetic
// makes its number without a Value on the way.
struct FrameOperands : NodeOperands {
    [[gnu::always_inline]] Result<double> number(const Expr* operand) const {
        double number;
        if (number_at_hand(operand, frame, number))
            return number;
        return number_of(operand, runtime, frame);
    }
    Result<std::optional<double>> plain_number(const Expr* operand) const {
        return lowered::plain_number(operand, runtime, frame);
    }
};

// The operands of a comparison and of the operators elsewhere
// (operators.cpp), where an element an Array at hand holds gives its
// number in place too. Arithmetic's own stay lean.
struct ElementOperands : FrameOperands {
    [[gnu::always_inline]] Result<double> number(const Expr* operand) const {
        double number;
        if (operand->number_at == Expr::NumberAt::Element &&
            element_number_running_nothing(*operand, frame, number))
            return number;
        return FrameOperands::number(operand);
    }
};

// Calls' operands, each taken as a number straight from the call.
struct CalledOperands : NodeOperands {
    Result<double> number(const Expr* call) const { return number_called(*call, runtime, frame); }
};

// The number arithmetic makes. A function of its own, which GCC inlines
// late: the order inlined straight into number_of makes every call of it
// keep the frame in a saved register, the literal and local ones too.
inline Result<double> arithmetic_number_of(const Expr& node, EvalRuntime& runtime, Frame& frame) {
    auto [left, right] = TRY(runtime::numbers_in_turn(FrameOperands{runtime, frame}, node));
    return arithmetic_inline(node.binary_op, left, right);
}

// The number an operand gives, evaluated then taken as a number; nested
// arithmetic, literals and locals holding numbers give theirs without
// making a Value on the way.
Result<double> number_of(const Expr* operand, EvalRuntime& runtime, Frame& frame) {
    if (operand->op == Op::Arithmetic)
        return arithmetic_number_of(*operand, runtime, frame);
    if (operand->op == Op::Number)
        return operand->number;
    if (operand->op == Op::Local) {
        const Value* place = local_place(*operand, frame);
        if (place && place->is_number()) [[likely]]
            return place->as_number();
    }
    if (operand->op == Op::Call)
        return number_called(*operand, runtime, frame);
    // A bitwise operator or shift on numbers at hand gives its number
    // without a Value; on anything else it has run nothing yet.
    double bits;
    if (operand->number_at == Expr::NumberAt::Bits) [[unlikely]]
        if (number_running_nothing(*operand, frame, bits))
            return bits;
    return runtime::evaluated_number(FrameOperands{runtime, frame}, operand);
}

// The value of an operand; arithmetic makes its number without the
// dispatch.
[[gnu::always_inline]] inline Result<Value> value_of(const Expr* operand, EvalRuntime& runtime,
                                                     Frame& frame) {
    if (operand->op == Op::Arithmetic)
        return Value::number(TRY(number_of(operand, runtime, frame)));
    return run(operand, runtime, frame);
}

// The number of an operand whose coercion would do nothing (a literal, a
// slot holding a number, arithmetic, a number an Array at hand holds),
// evaluated; nullopt, with nothing evaluated, for any other operand.
Result<std::optional<double>> plain_number(const Expr* operand, EvalRuntime& runtime,
                                           Frame& frame) {
    double number;
    if (number_at_hand(operand, frame, number))
        return std::optional<double>(number);
    if (operand->number_at == Expr::NumberAt::Element &&
        element_number_running_nothing(*operand, frame, number))
        return std::optional<double>(number);
    if (operand->op == Op::Arithmetic)
        return std::optional<double>(TRY(number_of(operand, runtime, frame)));
    return std::optional<double>();
}

// The numbers a numeric comparison compares, in one copy for the operation
// and for conditions.
Result<runtime::NumberPair> compared_numbers(const Expr& node, EvalRuntime& runtime, Frame& frame) {
    return runtime::numbers_after_both(ElementOperands{runtime, frame}, node);
}

// Whether an equality holds, in one copy for the operation and for
// conditions.
Result<bool> equality_holds(const Expr& node, EvalRuntime& runtime, Frame& frame) {
    return runtime::equality_holds(FrameOperands{runtime, frame}, as<ast::Binary>(node.source)->op,
                                   node);
}

// `and` and `or`, the commonest words, take each operand's truth as a
// condition's: a chain of comparisons decides without a Value or a detour
// through the general order. Apart from the other conditions, whose code
// it would otherwise crowd.
[[gnu::noinline]] Result<bool> chain_holds(const Expr& test, EvalRuntime& runtime, Frame& frame) {
    bool left = TRY(truth_at(test.first, runtime, frame));
    if (left == (test.binary_op == BinaryOp::Or))
        return left;
    return truth_at(test.second, runtime, frame);
}

// The truth of a condition. A numeric comparison or an equality answers
// without making its Boolean.
[[gnu::noinline]] Result<bool> truth_in_general(const Expr* test, EvalRuntime& runtime,
                                                Frame& frame) {
    if (test->op == Op::NumericOrder) {
        auto [left, right] = TRY(compared_numbers(*test, runtime, frame));
        return runtime::numeric_order_holds(test->binary_op, left, right);
    }
    if (test->op == Op::Equality)
        return equality_holds(*test, runtime, frame);
    if (test->op == Op::TextOrder)
        return text_comparison_holds(*test, runtime, frame);
    if (test->op == Op::Logical) {
        if (test->binary_op == BinaryOp::And || test->binary_op == BinaryOp::Or)
            return chain_holds(*test, runtime, frame);
        if (runtime::is_boolean_logical(test->binary_op))
            return logical_holds(*test, runtime, frame);
    }
    Value value = TRY(run(test, runtime, frame));
    return runtime.value_is_truthy(value);
}

// ...and of a condition with a reader (a comparison of numbers, a chain of
// them), read at once where its numbers run nothing.
[[gnu::noinline]] Result<bool> truth_read(const Expr* test, EvalRuntime& runtime, Frame& frame) {
    if (std::optional<bool> truth = test->read_truth(*test, frame)) [[likely]]
        return *truth;
    return truth_in_general(test, runtime, frame);
}

// ...where a comparison of numbers at hand on both sides, the commonest
// condition, is made where the branch is taken: nothing to evaluate or
// coerce.
[[gnu::always_inline]] inline Result<bool> truth_of(const Expr* test, EvalRuntime& runtime,
                                                    Frame& frame) {
    double left;
    double right;
    if (test->op == Op::NumericOrder && number_at_hand(test->first, frame, left) &&
        number_at_hand(test->second, frame, right)) [[likely]]
        return runtime::numeric_order_holds(test->binary_op, left, right);
    if (test->read_truth)
        return truth_read(test, runtime, frame);
    return truth_in_general(test, runtime, frame);
}

// The scope `depth` scopes up from the one a free name is read in. The
// scopes open in a slot frame are none of them: the names around it are
// counted from the scope its function was made in. A method scope still
// to be made is no scope yet: null, as for a chain that is too short.
Environment* free_name_scope(uint32_t depth, Frame& frame) {
    if (!frame.slots)
        return scope_up(frame.scope.get(), depth);
    return depth >= frame.depth ? scope_up(frame.parent->get(), depth - frame.depth) : nullptr;
}

// The binding of a local in a frame in scopes, where lowering placed it;
// null when it is not there.
const Binding* local_found(const Expr& node, Frame& frame) {
    const Environment* holder = scope_up(frame.scope.get(), node.hops);
    return holder ? binding_at(*holder, node.index, node.name) : nullptr;
}

// ...or found by name in the scope lowering placed it in.
Binding* local_binding(const Expr& node, Frame& frame) {
    Environment* holder = scope_up(frame.scope.get(), node.hops);
    uint32_t position = node.index;
    return holder ? binding_in(*holder, node.name, position) : nullptr;
}

const Value* local_place(const Expr& node, Frame& frame) {
    if (frame.slots) [[likely]]
        return &frame.slots[node.slot];
    const Binding* binding = local_found(node, frame);
    return binding ? &binding->value : nullptr;
}

// A free name's binding where it was found last time, in the scope the
// resolver placed it in; null when it is not there.
inline const Binding* free_binding_found_before(const Expr& node, Frame& frame) {
    std::optional<uint32_t> depth = as<ast::Identifier>(node.source)->binding_depth;
    if (!depth || (frame.slots && *depth < frame.depth)) [[unlikely]]
        return nullptr;
    Environment* holder = free_name_scope(*depth, frame);
    return holder ? binding_at(*holder, node.found_at, node.name) : nullptr;
}

// The callee of a call; a free name (a function declared around the
// caller) read as free_name reads it where it was found last time.
Result<Value> callee_of(const Expr* callee, EvalRuntime& runtime, Frame& frame) {
    if (callee->op == Op::FreeName)
        if (const Binding* binding = free_binding_found_before(*callee, frame)) [[likely]]
            return followed(runtime, binding->value);
    return run(callee, runtime, frame);
}

// The binding of a free name in the scope the resolver placed it in (a
// known number of hops up); null when there is no such scope or it does
// not hold the name, and the scope's own lookup is to decide.
Binding* free_binding(const Expr& node, std::optional<uint32_t> depth, Frame& frame) {
    Environment* holder = depth ? free_name_scope(*depth, frame) : nullptr;
    return holder ? binding_in(*holder, node.name, node.found_at) : nullptr;
}

// A block with a scope of its own, in a dynamic-scope layer of its own.
[[gnu::noinline]] Flow run_scoped_block(const Block& block, EvalRuntime& runtime, Frame& frame) {
    SpecialPropsLayer layer(runtime);
    if (!frame.slots) {
        Frame inner(Environment::make(frame.scope), frame);
        return inner.leave_scope(runtime, inner.scope, run_list(block.list, runtime, inner));
    }
    if (block.shape->with_cells) [[unlikely]] {
        frame.open_with_cells(runtime, *block.shape);
        return frame.close_with_cells(runtime, run_list(block.list, runtime, frame));
    }
    frame.open(*block.shape);
    Flow outcome = run_list(block.list, runtime, frame);
    if (frame.close_plainly(*runtime.eval_state().demolishable_objects)) [[likely]]
        return outcome;
    return frame.close(runtime, outcome);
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
template <bool kWithCells = false>
struct LoweredRangeLoop : LoweredForLoop<kWithCells> {
    using LoweredForLoop<kWithCells>::loop;
    using LoweredForLoop<kWithCells>::runtime;
    using LoweredForLoop<kWithCells>::frame;

    [[gnu::always_inline]] Result<runtime::NumberRange> range() {
        auto [start, end] =
            TRY(runtime::numbers_in_turn(FrameOperands{runtime, frame}, *loop.expression));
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
// list: a plain function, not a method's, called now with one argument per
// parameter.
const LoweredBody* directly_callable(EvalRuntime& runtime, const FunctionValue& function,
                                     size_t count) {
    const LoweredBody* body =
        body_run_here(runtime, function, function.is_async || function.method, count);
    return body && body->called_directly ? body : nullptr;
}

// Leaves a call's frame as the call scope is left. Slots with nothing to
// clean up are released with the frame; otherwise the scope is made now
// and left as any.
[[gnu::always_inline]] inline void leave_frame(EvalRuntime& runtime, Frame& frame, Flow& outcome) {
    if (!frame.leaving_needs_cleanup(*runtime.eval_state().demolishable_objects)) [[likely]]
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

// The body, run and left, of a call whose call scope has cells.
[[gnu::noinline]] Flow run_with_call_cells(EvalRuntime& runtime, const LoweredBody& body,
                                           Frame& callee) {
    if (!callee.slots) {
        Flow outcome = body_outcome(runtime, body, callee);
        leave_frame(runtime, callee, outcome);
        return outcome;
    }
    callee.open_cells(runtime);
    return callee.leave_call_with_cells(runtime, body_outcome(runtime, body, callee));
}

// A lowered body run in the frame of a user function's call (CallFrame,
// or PlainCallFrame around a plain function called directly), in a frame
// whose parameters are bound; its value left in `result` (a Value of the
// caller's that nothing else sees, Null until the call returns).
template <typename CallFrameKind>
Result<void> run_framed(EvalRuntime& runtime, const FunctionValue& function,
                        const Ref<MethodValue>& method, const LoweredBody& body, Frame& callee,
                        bool check_fallthrough, Value& result) {
    CallFrameKind call(runtime, function, method);
    callee.returned = &result;
    Flow outcome;
    if (body.call_scope.with_cells) [[unlikely]] {
        outcome = run_with_call_cells(runtime, body, callee);
    } else {
        outcome = body_outcome(runtime, body, callee);
        leave_frame(runtime, callee, outcome);
    }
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
// is, without a Value on the way. Kept inline in the call loops: out of
// line it costs a recursive search of bit masks 2 % more instructions.
[[gnu::always_inline]] inline Result<void> argument_into(const Expr* argument, EvalRuntime& runtime,
                                                         Frame& frame, Value& slot) {
    double number;
    bool is_number = number_at_hand(argument, frame, number);
    if (!is_number && argument->op == Op::Arithmetic) {
        // Arithmetic on two numbers at hand (`n - 1`) is made here.
        double left;
        double right;
        if (number_at_hand(argument->first, frame, left) &&
            number_at_hand(argument->second, frame, right))
            number = arithmetic_inline(argument->binary_op, left, right);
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
    return run_framed<PlainCallFrame>(runtime, function, function.method, body, callee, true,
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
    return run_framed<PlainCallFrame>(runtime, function, function.method, body, callee, true,
                                      result);
}

// The callee of a call site where it is bound, when reading it there is
// all its evaluation does: a free name where it was found last time, or a
// local in its slot.
const Value* callee_in_place(const Expr* callee, Frame& frame) {
    if (callee->op == Op::FreeName) {
        const Binding* binding = free_binding_found_before(*callee, frame);
        return binding ? &binding->value : nullptr;
    }
    return callee->op == Op::Local && frame.slots ? &frame.slots[callee->slot] : nullptr;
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

// The lowered body of an async function that an await making its call
// runs itself: a plain function's block body (only an expression body runs
// at once when called from within itself, so this call is always a task)
// that takes one argument per parameter straight into slots on the stack.
const LoweredBody* awaited_body(EvalRuntime& runtime, const FunctionValue& function, size_t count) {
    if (!function.is_async || function.method || function.body->kind != FunctionBody::Kind::Block)
        [[unlikely]]
        return nullptr;
    const LoweredBody* body = body_run_here(runtime, function, false, count);
    return body && body->called_directly && body->slot_frame ? body : nullptr;
}

// The end of an await's block, as the tree walker's do block ends it: the
// deferred clean-up runs when it has work.
Result<void> await_block_ended(EvalRuntime& runtime) {
    if (runtime.deferred_cleanup_due()) [[unlikely]]
        TRY(runtime.run_deferred_cleanup());
    return {};
}

// The body of an awaited call, its arguments in `slots`, run as the call's
// task would run it: its return type checked only where it returns a
// value, its arguments let go as the call ends.
Result<Value> run_awaited_body(EvalRuntime& runtime, const FunctionValue& function,
                               const LoweredBody& body, Slots& slots, size_t count) {
    auto run = [&]() -> Result<Value> {
        if (stack_nearly_exhausted()) [[unlikely]]
            return TevoCoreError::stack_exhausted();
        Frame callee(slots.data(), static_cast<uint32_t>(count + 1), body, function.env);
        Value result;
        TRY(run_framed<PlainCallFrame>(runtime, function, function.method, body, callee, false,
                                       result));
        return result;
    };
    Result<Value> result = run();
    slots.clear();
    return result;
}

// `await { f(...) }` of an async function whose body awaited_body gives:
// the arguments made into the body's slots in the await block's layer,
// where the call would make its task (which would take the denials in
// force there), and the body run where the await would run that task.
[[gnu::noinline]] Result<Value> await_body(const Expr& node, EvalRuntime& runtime, Frame& frame,
                                           const FunctionValue& function, const LoweredBody& body) {
    size_t count = node.arguments.size();
    Slots slots(body.slot_count, count + 1);
    Value* values = slots.data();
    DynamicScope::Saved denials;
    {
        SpecialPropsLayer layer(runtime);
        for (size_t i = 0; i < count; ++i) {
            Result<void> made = argument_into(node.arguments[i], runtime, frame, values[i]);
            if (made.is_error()) [[unlikely]] {
                slots.fill(i, count + 1);
                return made.release_error();
            }
        }
        put_number(values[count], static_cast<double>(count)); // `__argc__`
        const DynamicScope& properties = runtime.eval_state().special_props;
        if (!properties.empty()) [[unlikely]]
            denials = properties.denials_in_force();
        TRY(await_block_ended(runtime));
    }
    return runtime.eval_hooks().await_call_in_place(
        denials, [&] { return run_awaited_body(runtime, function, body, slots, count); });
}

// `name := right` on a local not in a slot that takes it.
Result<Value> assign_local_given(const Expr& node, EvalRuntime& runtime, Frame& frame,
                                 Value right) {
    if (!frame.slots)
        if (Binding* binding = local_binding(node, frame))
            if (Place place = Place::of(*binding); place.takes_store()) {
                place.store(right);
                return right;
            }
    return assign_in_scope(node, runtime, frame, std::move(right));
}

// `name op= number` done in the slot of a local holding a number; null
// (nothing done) otherwise.
[[gnu::always_inline]] inline Value* updated_in_slot(const Expr& node, Frame& frame,
                                                     double operand) {
    if (!frame.slots) [[unlikely]]
        return nullptr;
    Place slot = slot_place(node, frame);
    if (!slot.holds_number()) [[unlikely]]
        return nullptr;
    slot.put_number(arithmetic_inline(node.binary_op, slot.value.as_number(), operand));
    return &slot.value;
}

// `name += text` and its kin on a local in a slot holding a number: the
// text taken as a number as the general assignment takes it (which runs
// nothing else), the number updated in the slot. Kept out of the numeric
// path's way.
[[gnu::noinline]] Result<Value> update_local_with_text(const Expr& node, EvalRuntime& runtime,
                                                       Frame& frame, Value right) {
    if (frame.slots)
        if (Place slot = slot_place(node, frame); slot.holds_number()) {
            slot.update_number(node.binary_op, TRY(runtime.value_to_number(right)));
            return slot.value;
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
        } else if (Binding* binding = local_binding(node, frame)) {
            if (Place place = Place::of(*binding); place.holds_number())
                return Value::number(place.update_number(node.binary_op, right.as_number()));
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
    if (!binding)
        return nullptr;
    Place place = Place::of(*binding);
    if (!place.holds_number())
        return nullptr;
    place.update_number(node.binary_op, right.as_number());
    return binding;
}

} // namespace

Flow run_list(const StatementList& list, EvalRuntime& runtime, Frame& frame) {
    return run_statements(
        FlowOutcomes{frame}, runtime, list.statements,
        [&](const Stmt* statement) { return statement->run(*statement, runtime, frame); });
}

Result<Value> call_with_slots(EvalRuntime& runtime, const LoweredBody& body,
                              const FunctionValue& function, const EnvRef& defining_scope,
                              const Ref<MethodValue>& method, CallArguments& arguments,
                              bool check_fallthrough) {
    return call_with_slot_values(runtime, body, function, defining_scope, method,
                                 arguments.positional.data(), arguments.positional.size(),
                                 check_fallthrough);
}

template <typename SlotStorage>
[[gnu::always_inline]] inline Result<Value>
call_with_slot_storage(EvalRuntime& runtime, const LoweredBody& body, const FunctionValue& function,
                       const EnvRef& defining_scope, const Ref<MethodValue>& method,
                       Value* arguments, size_t count, bool check_fallthrough) {
    SlotStorage slots(body.slot_count, count + 1);
    Value* values = slots.data();
    bind_arguments(values, arguments, count);
    Frame callee(values, static_cast<uint32_t>(count + 1), body, defining_scope);
    Value result;
    TRY(run_framed<CallFrame>(runtime, function, method, body, callee, check_fallthrough, result));
    return result;
}

Result<Value> call_with_slot_values(EvalRuntime& runtime, const LoweredBody& body,
                                    const FunctionValue& function, const EnvRef& defining_scope,
                                    const Ref<MethodValue>& method, Value* arguments, size_t count,
                                    bool check_fallthrough) {
    return call_with_slot_storage<Slots>(runtime, body, function, defining_scope, method, arguments,
                                         count, check_fallthrough);
}

Result<Value> call_with_heap_slots(EvalRuntime& runtime, const LoweredBody& body,
                                   const FunctionValue& function, const EnvRef& defining_scope,
                                   const Ref<MethodValue>& method, CallArguments& arguments,
                                   bool check_fallthrough) {
    return call_with_slot_storage<HeapSlots>(runtime, body, function, defining_scope, method,
                                             arguments.positional.data(),
                                             arguments.positional.size(), check_fallthrough);
}

Result<void> run_method_frame(EvalRuntime& runtime, const LoweredBody& body,
                              const FunctionValue& function, const Ref<MethodValue>& method,
                              Frame& callee, Value& result) {
    return run_framed<CallFrame>(runtime, function, method, body, callee, true, result);
}

EnvRef scope_of(LoweredBodies& bodies, const CallerScopeEntry& entry) {
    EnvRef scope = entry.frame ? entry.frame->environment() : entry.scope;
    // Whoever asks may read any name there.
    if (!bodies.frames_with_cells.empty()) [[unlikely]]
        pin_frames_with_cells_in(bodies, *scope);
    return scope;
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
    if (const Binding* binding = local_found(node, frame)) [[likely]]
        return followed(runtime, binding->value);
    // Not where lowering placed it: the name walk decides.
    Value value =
        TRY(frame.scope->get_resolved(as<ast::Identifier>(node.source)->binding_depth, node.name));
    return followed(runtime, value);
}

// A free name resolved to a scope a known number of hops up is read where
// it was found last time, if it is still there; else the scope's own
// lookup answers, then the name walk.
Result<Value> free_name(const Expr& node, EvalRuntime& runtime, Frame& frame) {
    if (const Binding* binding = free_binding_found_before(node, frame)) [[likely]]
        return followed(runtime, binding->value);
    std::optional<uint32_t> depth = as<ast::Identifier>(node.source)->binding_depth;
    if (!frame.slots)
        return name_value(runtime, *frame.scope, depth, node.name, node.found_at);
    // The slots hold none of the free names: the walk starts above them.
    if (depth && *depth >= frame.depth) [[likely]] {
        uint32_t above_slots = *depth - frame.depth;
        if (!frame.method_scope_pending()) [[likely]]
            return name_value(runtime, **frame.parent, above_slots, node.name, node.found_at);
        // A name of a method scope still to be made: answered as the scope
        // would answer it, or looked up above the scope when it binds no
        // such name.
        if (above_slots == 0) {
            if (std::optional<Value> known = frame.pending->read(node.name, node.field_site))
                return std::move(*known);
            if (!object_model::PendingMethodScope::binds_others(node.name)) {
                Value value = TRY(frame.pending->above()->get_resolved(std::nullopt, node.name));
                return followed(runtime, value);
            }
        }
        Value value = TRY(frame.parent_scope()->get_resolved(above_slots, node.name));
        return followed(runtime, value);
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

Result<Value> arithmetic(const Expr& node, EvalRuntime& runtime, Frame& frame) {
    return Value::number(TRY(number_of(&node, runtime, frame)));
}

Result<Value> numeric_order(const Expr& node, EvalRuntime& runtime, Frame& frame) {
    auto [left, right] = TRY(compared_numbers(node, runtime, frame));
    return runtime::numeric_order_on(node.binary_op, left, right);
}

Result<Value> equality(const Expr& node, EvalRuntime& runtime, Frame& frame) {
    return Value::boolean(TRY(equality_holds(node, runtime, frame)));
}

Result<Value> ternary(const Expr& node, EvalRuntime& runtime, Frame& frame) {
    bool truth = TRY(truth_of(node.first, runtime, frame));
    return run(truth ? node.second : node.third, runtime, frame);
}

Result<Value> negate(const Expr& node, EvalRuntime& runtime, Frame& frame) {
    return Value::number(-TRY(runtime::operand_number(FrameOperands{runtime, frame}, node.first)));
}

Result<Value> plus(const Expr& node, EvalRuntime& runtime, Frame& frame) {
    return Value::number(TRY(runtime::operand_number(FrameOperands{runtime, frame}, node.first)));
}

Result<Value> logical_not(const Expr& node, EvalRuntime& runtime, Frame& frame) {
    return Value::boolean(!TRY(truth_of(node.first, runtime, frame)));
}

Result<Value> tree_walked(const Expr& node, EvalRuntime& runtime, Frame& frame) {
    BackToSlots back(frame);
    return runtime.eval_expression(node.source, frame.environment());
}

// `name := value` on a local: stored where the name is bound, unless the
// binding is immutable or holds a Ref, which the general assignment
// handles (with its errors and Ref following).
Result<Value> assign_local(const Expr& node, EvalRuntime& runtime, Frame& frame) {
    Value right = TRY(run(node.second, runtime, frame));
    if (frame.slots) [[likely]]
        if (Place slot = slot_place(node, frame); slot.takes_store()) [[likely]] {
            slot.store(right);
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

// `await { f(...) }`: the call made in the await block's dynamic-scope
// layer, then awaited. The call of an async function whose task would run
// in place makes no task (await_body).
Result<Value> await_call(const Expr& node, EvalRuntime& runtime, Frame& frame) {
    const Value* place = callee_in_place(node.first, frame);
    if (place && place->is(Kind::Function)) [[likely]] {
        Ref<FunctionValue> function = place->ref<FunctionValue>();
        if (const LoweredBody* body = awaited_body(runtime, *function, node.arguments.size()))
            [[likely]]
            return await_body(node, runtime, frame, *function, *body);
    }
    Value awaited;
    {
        SpecialPropsLayer layer(runtime);
        TRY(call_into(node, runtime, frame, awaited));
        TRY(await_block_ended(runtime));
    }
    return runtime.eval_hooks().await_value(std::move(awaited));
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
    if (assignment.second->op == Op::Arithmetic) {
        // A number replacing a number has nothing to release.
        double number = TRY_STEP(frame, number_of(assignment.second, runtime, frame));
        if (frame.slots) [[likely]]
            if (Place slot = slot_place(assignment, frame); slot.holds_number()) [[likely]] {
                slot.put_number(number);
                return Flow::Normal;
            }
        put_number(right, number);
    } else {
        right = TRY_STEP(frame, run(assignment.second, runtime, frame));
    }
    if (frame.slots) [[likely]]
        if (Place slot = slot_place(assignment, frame); slot.takes_store()) [[likely]] {
            slot.store(std::move(right));
            return Flow::Normal;
        }
    TRY_STEP(frame, assign_local_given(assignment, runtime, frame, std::move(right)));
    return Flow::Normal;
}

// `name := value` as a statement on a local holding a number, where the
// value's number is read running nothing (a bitwise operator, an element,
// a length): put in the slot without a Value made on the way.
Flow assign_read_number_statement(const Stmt& node, EvalRuntime& runtime, Frame& frame) {
    const Expr& assignment = *node.expression;
    double number;
    if (frame.slots && assignment.second->read_number(*assignment.second, frame, number)) [[likely]]
        if (Place slot = slot_place(assignment, frame); slot.holds_number()) [[likely]] {
            slot.put_number(number);
            return Flow::Normal;
        }
    return assign_local_statement(node, runtime, frame);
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

[[gnu::always_inline]] Result<Value> declared_value(const Stmt& node, EvalRuntime& runtime,
                                                    Frame& frame) {
    if (!node.expression)
        return Value();
    Value value = TRY(run(node.expression, runtime, frame));
    TRY(check_declared(runtime, *as<ast::VariableDeclaration>(node.source), value));
    return value;
}

Flow declaration(const Stmt& node, EvalRuntime& runtime, Frame& frame) {
    Value value = TRY_STEP(frame, declared_value(node, runtime, frame));
    if (frame.slots) [[likely]]
        frame.bind(node.index, stored(std::move(value)));
    else
        declare(*frame.scope, *as<ast::VariableDeclaration>(node.source), std::move(value));
    return Flow::Normal;
}

// A let of a number that is read running nothing: bound as a number, with
// no Value made on the way; any other value as a let binds it.
Flow number_declaration(const Stmt& node, EvalRuntime& runtime, Frame& frame) {
    double number;
    if (frame.slots && number_running_nothing(*node.expression, frame, number)) [[likely]] {
        frame.bind_number(node.index, number);
        return Flow::Normal;
    }
    return declaration(node, runtime, frame);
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

// A range loop whose passes' scopes have cells, apart from the commonest.
[[gnu::noinline]] Flow range_loop_with_cells(const Stmt& node, EvalRuntime& runtime, Frame& frame) {
    LoweredRangeLoop<true> loop{{{frame}, node, runtime}};
    return for_each_number(loop);
}

Flow range_loop(const Stmt& node, EvalRuntime& runtime, Frame& frame) {
    if (node.block->shape->with_cells) [[unlikely]]
        return range_loop_with_cells(node, runtime, frame);
    LoweredRangeLoop<> loop{{{frame}, node, runtime}};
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
    auto [left, right] =
        TRY_STEP(frame, runtime::numbers_in_turn(CalledOperands{runtime, frame}, *value));
    *frame.returned = Value::number(runtime::arithmetic_number(value->binary_op, left, right));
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
            free_binding(node, as<ast::Identifier>(assignment->left)->binding_depth, frame))
        if (Place place = Place::of(*binding); place.takes_store()) {
            place.store(right);
            return right;
        }
    return operations::assign_in_general(node, std::move(right), runtime, frame);
}

Result<double> number_at(const Expr* operand, EvalRuntime& runtime, Frame& frame) {
    return ElementOperands{runtime, frame}.number(operand);
}

Result<std::optional<double>> plain_number_at(const Expr* operand, EvalRuntime& runtime,
                                              Frame& frame) {
    return plain_number(operand, runtime, frame);
}

Result<bool> truth_at(const Expr* test, EvalRuntime& runtime, Frame& frame) {
    return truth_of(test, runtime, frame);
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
