#pragma once

// The nodes of a lowered body. Each holds the operation that runs it and
// the tree node it was lowered from, whose own evaluation the operation
// reproduces step by step (and falls back to where a case is rare).

#include "front/ast.h"
#include "runtime/eval/argument_binding.h"
#include "runtime/eval/binary_operators.h"
#include "runtime/eval/eval_runtime.h"
#include "runtime/eval/lowered/frame.h"
#include "runtime/eval/lowered/lowered.h"
#include "runtime/eval/lowered/ops.h"
#include "runtime/eval/name_place.h"
#include "runtime/eval/object_calls.h"
#include "runtime/eval/statement_outcomes.h"
#include "runtime/object/method_scope.h"
#include "runtime/value/function.h"
#include "runtime/value/key_text.h"
#include "runtime/value/records.h"

#include <deque>
#include <vector>

namespace tevo::lowered {

struct Expr;
struct Stmt;
struct Block;

using ExprOperation = Result<Value> (*)(const Expr& node, EvalRuntime& runtime, Frame& frame);
using StmtOperation = Flow (*)(const Stmt& node, EvalRuntime& runtime, Frame& frame);
// A node's number, or a condition's truth, read where evaluating the node
// would run nothing and take nothing as a number; false or none, with
// nothing changed, where it would (readers.cpp).
using NumberReader = bool (*)(const Expr& node, Frame& frame, double& number);
using TruthReader = std::optional<bool> (*)(const Expr& node, Frame& frame);

// TRY in a statement: an error is left in the frame, and the statement
// ends kFailed.
#define TRY_STEP(frame, expression)                                                                \
    ({                                                                                             \
        auto&& step_result_ = (expression);                                                        \
        if (step_result_.is_error()) [[unlikely]]                                                  \
            return (frame).failed(step_result_.release_error());                                   \
        step_result_.release_value();                                                              \
    })

// How a lowered statement ends (statement_outcomes.h): a plain Flow, its
// error or returned value waiting in the frame.
struct FlowOutcomes {
    using Outcome = Flow;

    Frame& frame;

    [[gnu::always_inline]] static Flow normal() { return Flow::Normal; }
    [[gnu::always_inline]] Flow failed(TevoCoreError&& error) {
        return frame.failed(std::move(error));
    }
    [[gnu::always_inline]] Flow returning(Value&& value) {
        *frame.returned = std::move(value);
        return Flow::Return;
    }
    [[gnu::always_inline]] static bool goes_on(Flow outcome) { return outcome == Flow::Normal; }
    [[gnu::always_inline]] static bool ends_loop(Flow& outcome) {
        return outcome == kFailed || tevo::ends_loop(outcome);
    }
};

struct Expr {
    // The function of the op, taken from the table once (set_op).
    ExprOperation run = nullptr;
    Op op = Op::TreeWalked;
    // Where the node's number lies when it is an operand: the op's own
    // place (a literal, a slot, a bitwise operator's bits), or Element for
    // an element of an Array a local holds (number_running_nothing).
    enum class NumberAt : uint8_t { Nowhere, Literal, Slot, Bits, Element };
    NumberAt number_at = NumberAt::Nowhere;
    const ast::Expr* source = nullptr;
    const Expr* first = nullptr;
    const Expr* second = nullptr;
    const Expr* third = nullptr;
    std::vector<const Expr*> arguments;
    // A do block's statements.
    const Block* block = nullptr;
    // A local name: the scope `hops` up from the one running, and the
    // position of its binding there; its slot in a slot frame.
    Symbol name;
    uint32_t hops = 0;
    uint32_t index = 0;
    uint32_t slot = 0;
    // A free name: the position of its binding where it was last found;
    // a member read: the position of the field in the last object read; a
    // `{}` read under a written key: that of the entry in the last Dict read.
    mutable uint32_t found_at = 0;
    double number = 0;
    // The arithmetic of a compound assignment, or of an arithmetic node;
    // the order of a numeric comparison.
    BinaryOp binary_op = BinaryOp::Add;
    // A step (`++`, `--`) that gives the value from before it.
    bool postfix = false;
    // How arithmetic, a bitwise operator or shift, or an element read
    // gives its number running nothing, and how a comparison or a chain of
    // them decides; null where it never may.
    NumberReader read_number = nullptr;
    TruthReader read_truth = nullptr;
    // A method call on a variable whose arguments are number literals and
    // locals, which may read the variable once (see read_once_place).
    bool arguments_only_read = false;
    // A method call on a local or a free name that an Array's own method may answer where
    // the Array is held (method_calls.cpp).
    enum class ArrayMethod : uint8_t { None, Push, Pop, Length };
    ArrayMethod array_method = ArrayMethod::None;
    // A free name met in a method scope still to be made.
    mutable object_model::FieldSite field_site;
    // What a construction by names learned of the class it met last.
    object_model::ConstructionSite* construction_site = nullptr;
    // The written keys of a Dict or PairList literal (empty where a key is
    // computed) or of a `{}` read or store, made once.
    std::vector<KeyText> written_keys;

    inline void set_op(Op kind);
};

// The statements of a list that runs in one scope.
struct StatementList {
    std::vector<const Stmt*> statements;
};

struct Block {
    StatementList list;
    bool own_scope = false;
    const ScopeShape* shape = nullptr; // of a block with a scope of its own
    // A block that is one `return` of a number literal or a local: what it
    // returns, which reading runs nothing (but a local holding an alias).
    const Expr* returns_at_hand = nullptr;
};

struct Stmt {
    StmtOperation run = nullptr;
    StmtOp op = StmtOp::TreeWalked;
    const ast::Stmt* source = nullptr;
    const Expr* expression = nullptr;
    const Block* block = nullptr;
    const Stmt* alternate = nullptr;
    // A let: the position of its binding in its scope, and its slot.
    uint32_t index = 0;
    uint32_t slot = 0;
    // A loop whose every pass would make a slot frame's scopes: it runs in
    // them, made once before it.
    bool in_scopes = false;

    inline void set_op(StmtOp kind);
};

// The table of operations (ops.cpp): for each op, the function that runs
// it, the fields of the node it reads, where its number lies as an operand
// and how its readers are chosen.
struct OpRow {
    Op op;
    std::string_view name;
    ExprOperation run;
    uint32_t fields;
    Expr::NumberAt number_at;
    Readers readers;
};
struct StmtRow {
    StmtOp op;
    std::string_view name;
    StmtOperation run;
    uint32_t fields;
};
const OpRow& row(Op op);
const StmtRow& row(StmtOp op);

void Expr::set_op(Op kind) {
    const OpRow& of = row(kind);
    op = kind;
    run = of.run;
    number_at = of.number_at;
}

void Stmt::set_op(StmtOp kind) {
    op = kind;
    run = row(kind).run;
}

class LoweredBody {
public:
    std::deque<Expr> expressions;
    std::deque<Stmt> statements;
    std::deque<Block> blocks;
    std::deque<StatementList> lists;
    std::deque<ScopeShape> shapes;
    std::deque<object_model::ConstructionSite> construction_sites;

    // An expression body, or the statements of a block body with the value
    // of a final expression statement apart.
    const Expr* expression = nullptr;
    StatementList top;
    const Expr* final_expression = nullptr;
    // Whether a call passing one positional argument per parameter binds
    // each as it is (no rest, no declared type): lowered call sites then
    // evaluate their arguments straight into the callee's call scope.
    bool binds_arguments_as_given = false;
    // Whether such a call keeps its names in slots: the call scope's
    // (parameters, `__argc__`, the lets) and those of the scopes nested in
    // it, which take the slots after their parent's; scopes that are never
    // open together share slots.
    bool slot_frame = false;
    ScopeShape call_scope;
    uint32_t slot_count = 0;
    // Whether it keeps them in more slots than the stack holds (Slots): on
    // the heap, for the general calls only.
    bool heap_slot_frame = false;
    // Whether lowered call sites call it directly (call_directly): it binds
    // arguments as given, in scopes or in slots on the stack.
    bool called_directly = false;
    // Whether scopes made from the slots go back into them (see Frame).
    bool returns_to_slots = false;
};

Frame::Frame(Value* slots, uint32_t bound, const LoweredBody& body, const EnvRef& parent)
    : slots(slots), storage(body.returns_to_slots ? slots : nullptr), body(&body), parent(&parent),
      depth(1) {
    levels[0] = {&body.call_scope, bound};
}

// The statements of a list, as the tree walker runs them: each outcome
// other than normal ends the list, and between two statements a return a
// do-expression left pending is taken and deferred clean-up runs.
Flow run_list(const StatementList& list, EvalRuntime& runtime, Frame& frame);

// A lowered body run in a frame whose parameters are bound.
Flow run_body(EvalRuntime& runtime, const LoweredBody& body, Frame& frame);

// A loop that runs in a slot frame's scopes: made before it, given back
// to the slots after it.
class ScopesForLoop {
public:
    ScopesForLoop(const Stmt& loop, Frame& frame) : m_back(frame, loop.in_scopes) {
        if (loop.in_scopes && frame.slots) [[unlikely]]
            frame.environment();
    }

private:
    BackToSlots m_back;
};

// Whether a text comparison node (other than the three-way ones) holds,
// without making its Boolean (strings.cpp).
Result<bool> text_comparison_holds(const Expr& node, EvalRuntime& runtime, Frame& frame);

// The operations lowering puts into nodes (execution.cpp).
namespace operations {
Result<Value> local(const Expr&, EvalRuntime&, Frame&);
// captured_names.cpp: a name that closures made in its scope read
// (ScopeShape's cells), and closures.
Result<Value> cell(const Expr&, EvalRuntime&, Frame&);
Result<Value> assign_cell(const Expr&, EvalRuntime&, Frame&);
Result<Value> update_cell(const Expr&, EvalRuntime&, Frame&);
Result<Value> closure(const Expr&, EvalRuntime&, Frame&);
Result<Value> free_name(const Expr&, EvalRuntime&, Frame&);
Result<Value> number(const Expr&, EvalRuntime&, Frame&);
Result<Value> string(const Expr&, EvalRuntime&, Frame&);
Result<Value> boolean(const Expr&, EvalRuntime&, Frame&);
Result<Value> null(const Expr&, EvalRuntime&, Frame&);
Result<Value> arithmetic(const Expr&, EvalRuntime&, Frame&);
Result<Value> numeric_order(const Expr&, EvalRuntime&, Frame&);
Result<Value> bitwise(const Expr&, EvalRuntime&, Frame&);
Result<Value> shift(const Expr&, EvalRuntime&, Frame&);
Result<Value> three_way(const Expr&, EvalRuntime&, Frame&);
Result<Value> divisibility(const Expr&, EvalRuntime&, Frame&);
Result<Value> logical(const Expr&, EvalRuntime&, Frame&);
Result<Value> equality(const Expr&, EvalRuntime&, Frame&);
Result<Value> ternary(const Expr&, EvalRuntime&, Frame&);
Result<Value> negate(const Expr&, EvalRuntime&, Frame&);
Result<Value> plus(const Expr&, EvalRuntime&, Frame&);
Result<Value> logical_not(const Expr&, EvalRuntime&, Frame&);
Result<Value> tree_walked(const Expr&, EvalRuntime&, Frame&);
Result<Value> assign_local(const Expr&, EvalRuntime&, Frame&);
Result<Value> update_local(const Expr&, EvalRuntime&, Frame&);
Result<Value> assign_free(const Expr&, EvalRuntime&, Frame&);
Result<Value> update_free(const Expr&, EvalRuntime&, Frame&);
Result<Value> assign(const Expr&, EvalRuntime&, Frame&);
// literals.cpp
Result<Value> collection_literal(const Expr&, EvalRuntime&, Frame&);
Result<Value> array_literal(const Expr&, EvalRuntime&, Frame&);
Result<Value> entries_literal(const Expr&, EvalRuntime&, Frame&);
// A Dict literal whose keys are all written and distinct.
Result<Value> record_literal(const Expr&, EvalRuntime&, Frame&);
Result<Value> template_literal(const Expr&, EvalRuntime&, Frame&);
Result<Value> binary_string(const Expr&, EvalRuntime&, Frame&);
Result<Value> regex_literal(const Expr&, EvalRuntime&, Frame&);
Result<Value> range_value(const Expr&, EvalRuntime&, Frame&);
// elements.cpp
Result<Value> index(const Expr&, EvalRuntime&, Frame&);
Result<Value> assign_element(const Expr&, EvalRuntime&, Frame&);
Flow assign_element_statement(const Stmt&, EvalRuntime&, Frame&);
Result<Value> assign_entry(const Expr&, EvalRuntime&, Frame&);
Result<Value> update_element(const Expr&, EvalRuntime&, Frame&);
// `target[index] op= value` with an arithmetic `op` (the node's), and the
// statement of one whose value nobody reads.
Result<Value> update_element_arithmetic(const Expr&, EvalRuntime&, Frame&);
Flow update_element_statement(const Stmt&, EvalRuntime&, Frame&);
Flow update_local_element_statement(const Stmt&, EvalRuntime&, Frame&);
// The same on an entry of a Dict a name holds under a key that runs
// nothing, and `target{key} := value` under any key, where a number in a
// Dict at hand is changed in place; `d{k} := d.get(k, n) op number` with
// the entry read there too (entry_updates.cpp).
Result<Value> update_local_entry(const Expr&, EvalRuntime&, Frame&);
Flow update_local_entry_statement(const Stmt&, EvalRuntime&, Frame&);
Result<Value> assign_local_entry(const Expr&, EvalRuntime&, Frame&);
Result<Value> assign_entry_from_get(const Expr&, EvalRuntime&, Frame&);
Result<Value> assign_entry_from_own_get(const Expr&, EvalRuntime&, Frame&);
Result<Value> step_element(const Expr&, EvalRuntime&, Frame&);
Result<Value> call(const Expr&, EvalRuntime&, Frame&);
Result<Value> await_call(const Expr&, EvalRuntime&, Frame&);
// strings.cpp
Result<Value> concat(const Expr&, EvalRuntime&, Frame&);
Result<Value> text_order(const Expr&, EvalRuntime&, Frame&);
Result<Value> append_local(const Expr&, EvalRuntime&, Frame&);
// method_calls.cpp
Result<Value> method_call(const Expr&, EvalRuntime&, Frame&);
Result<Value> call_named(const Expr&, EvalRuntime&, Frame&);
Result<Value> construct(const Expr&, EvalRuntime&, Frame&);
Result<Value> construct_by_names(const Expr&, EvalRuntime&, Frame&);
// array_methods.cpp
Result<Value> array_method_call(const Expr&, EvalRuntime&, Frame&);
// field_reads.cpp
Result<Value> member(const Expr&, EvalRuntime&, Frame&);
// method_fields.cpp
Result<Value> method_scope_name(const Expr&, EvalRuntime&, Frame&);
Result<Value> assign_method_scope_name(const Expr&, EvalRuntime&, Frame&);
Result<Value> update_method_scope_name(const Expr&, EvalRuntime&, Frame&);
// value_operations.cpp
Result<Value> unary_value(const Expr&, EvalRuntime&, Frame&);
Result<Value> step_local(const Expr&, EvalRuntime&, Frame&);
Result<Value> step_cell(const Expr&, EvalRuntime&, Frame&);
Result<Value> slice(const Expr&, EvalRuntime&, Frame&);
Result<Value> defined_or(const Expr&, EvalRuntime&, Frame&);
Result<Value> dict_access(const Expr&, EvalRuntime&, Frame&);
// do_blocks.cpp
Result<Value> do_block(const Expr&, EvalRuntime&, Frame&);

Flow tree_walked(const Stmt&, EvalRuntime&, Frame&);
Flow expression(const Stmt&, EvalRuntime&, Frame&);
Flow update_local_statement(const Stmt&, EvalRuntime&, Frame&);
// `name += n` and `name -= n` (the operator `op`), `n` a number literal, as
// a statement on a local.
template <BinaryOp op>
Flow step_local_statement(const Stmt& node, EvalRuntime& runtime, Frame& frame) {
    const Expr& update = *node.expression;
    if (frame.slots) [[likely]] {
        Value& held = frame.slots[update.slot];
        if (held.is_number() && frame.slot_is_mutable(update)) [[likely]] {
            double number = runtime::arithmetic_number(op, held.as_number(), update.second->number);
            new (&held) Value(Value::number(number));
            return Flow::Normal;
        }
    }
    return update_local_statement(node, runtime, frame);
}
Flow assign_local_statement(const Stmt&, EvalRuntime&, Frame&);
Flow assign_read_number_statement(const Stmt&, EvalRuntime&, Frame&);
Flow update_free_statement(const Stmt&, EvalRuntime&, Frame&);
Flow declaration(const Stmt&, EvalRuntime&, Frame&);
Flow declaration_in_cells(const Stmt&, EvalRuntime&, Frame&);
Flow number_declaration(const Stmt&, EvalRuntime&, Frame&);
// A let's value, checked against its declaration.
Result<Value> declared_value(const Stmt& node, EvalRuntime& runtime, Frame& frame);
Flow block(const Stmt&, EvalRuntime&, Frame&);
Flow if_else(const Stmt&, EvalRuntime&, Frame&);
Flow postfix_conditional(const Stmt&, EvalRuntime&, Frame&);
Flow while_loop(const Stmt&, EvalRuntime&, Frame&);
Flow range_loop(const Stmt&, EvalRuntime&, Frame&);
Flow return_value(const Stmt&, EvalRuntime&, Frame&);
// `return f(a) + f(b)` and its kin.
Flow return_arithmetic_of_calls(const Stmt&, EvalRuntime&, Frame&);
Flow loop_next(const Stmt&, EvalRuntime&, Frame&);
Flow loop_last(const Stmt&, EvalRuntime&, Frame&);
// item_loops.cpp
Flow item_loop(const Stmt&, EvalRuntime&, Frame&);
// imports.cpp
Flow import_names(const Stmt&, EvalRuntime&, Frame&);
} // namespace operations

// Whether a node reads a name no scope of its body binds: a free name, or
// a name a method's body leaves to its method scope.
inline bool reads_free_name(const Expr& node) {
    return node.op == Op::FreeName || node.op == Op::MethodScopeName;
}

// body_for, where the function's body has been asked before: its answer
// taken without a call.
[[gnu::always_inline]] inline const LoweredBody* lowered_body_of(EvalRuntime& runtime,
                                                                 const FunctionValue& function) {
    const FunctionBody& source = *function.body;
    return source.lowering_tried && runtime.eval_state().lowered_bodies.enabled
               ? source.lowered.get()
               : body_for(runtime, function);
}

// The lowered body a call with `count` positional arguments, one per
// parameter, runs here and now; null for a call that runs the body
// elsewhere (a forwarded body, or a call that `runs_apart`: as a task, or
// through a method's own call) or with other arguments.
[[gnu::always_inline]] inline const LoweredBody*
body_run_here(EvalRuntime& runtime, const FunctionValue& function, bool runs_apart, size_t count) {
    if (runs_apart || function.body->kind == FunctionBody::Kind::Forwarded ||
        function.params.size() != count) [[unlikely]]
        return nullptr;
    return lowered_body_of(runtime, function);
}

// What execution.cpp's own operands give, for the operations elsewhere: an
// operand's number, the number of a plain operand (nothing evaluated for
// any other), a condition's truth.
Result<double> number_at(const Expr* operand, EvalRuntime& runtime, Frame& frame);
Result<std::optional<double>> plain_number_at(const Expr* operand, EvalRuntime& runtime,
                                              Frame& frame);
Result<bool> truth_at(const Expr* test, EvalRuntime& runtime, Frame& frame);

// The truth of a Boolean logical word (operators.cpp).
Result<bool> logical_holds(const Expr& node, EvalRuntime& runtime, Frame& frame);

// The key of a Dict access node, a written one or its expression's text
// (value_operations.cpp).
Result<KeyText> dict_key(const Expr& node, EvalRuntime& runtime, Frame& frame);
// `target{key} := value` with the value evaluated, and with the key
// evaluated too (elements.cpp).
Result<Value> assign_entry_given(const Expr& node, EvalRuntime& runtime, Frame& frame, Value right);
Result<Value> assign_entry_under(const Expr& node, EvalRuntime& runtime, Frame& frame,
                                 const KeyText& key, Value right);

// A free name's binding where it was found last time, in the scope the
// resolver placed it in; null when it is not there (execution.cpp).
const Binding* free_binding_where_found(const Expr& node, Frame& frame);

// What a name holds where finding it runs nothing: a local in its slot, a
// free name where it was found before; null for any other node, and when
// it is not there.
[[gnu::always_inline]] inline const Value* name_value_at_hand(const Expr& name, Frame& frame) {
    if (name.op == Op::Local)
        return frame.slots ? &frame.slots[name.slot] : nullptr;
    if (name.op == Op::FreeName) {
        const Binding* binding = free_binding_where_found(name, frame);
        return binding ? &binding->value : nullptr;
    }
    return nullptr;
}

// The Array a value holds in a shared cell, where a store or the Array's
// own method changes it in place; null for any other value.
[[gnu::always_inline]] inline Value* array_in_cell(const Value* held) {
    if (!held || !held->is(Kind::Cell))
        return nullptr;
    Value& content = cell_content(*held);
    return content.is(Kind::Array) ? &content : nullptr;
}

// The binding of a captured name, where lowering placed it; null when it
// is not there (captured_names.cpp).
Binding* cell_binding_of(const Expr& node, Frame& frame);

// The frames whose cells are `scope` or a scope around it make their
// scopes from their slots and keep them (Frame::pin).
void pin_frames_with_cells_in(LoweredBodies& bodies, const Environment& scope);

// `name := right` and `name op= right` on a free name, once the right side
// is evaluated (execution.cpp).
Result<Value> assign_free_given(const Expr& node, EvalRuntime& runtime, Frame& frame, Value right);
Result<Value> update_free_given(const Expr& node, EvalRuntime& runtime, Frame& frame, Value right);

// The place of a local in its slot; slots hold no weak values.
[[gnu::always_inline]] inline Place slot_place(const Expr& node, Frame& frame) {
    return {frame.slots[node.slot], frame.slot_is_mutable(node), false};
}

// A node evaluated. A local read from its slot (not an alias, which reads
// its target) is the commonest node: it is read here rather than through
// its operation.
[[gnu::always_inline]] inline Result<Value> run(const Expr* node, EvalRuntime& runtime,
                                                Frame& frame) {
    if (node->op == Op::Local && frame.slots) {
        const Value& value = frame.slots[node->slot];
        if (!value.is(Kind::AliasRef)) [[likely]]
            return value;
    }
    return node->run(*node, runtime, frame);
}

// The number of a literal or of a slot holding one, which evaluating the
// operand would give with nothing else done.
inline bool number_at_hand(const Expr* operand, Frame& frame, double& number) {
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

// The readers of a node lowered with its operands (readers.cpp).
void choose_readers(Expr& node);

// The number a bitwise operator or shift gives on numbers that run nothing
// (operators.cpp); the number an Array at hand holds at such a number
// (elements.cpp).
bool bits_running_nothing(const Expr& node, Frame& frame, double& number);
bool element_number_running_nothing(const Expr& element, Frame& frame, double& number);
// The value an Array at hand holds at such a number, read where it is
// held; null where reading it may run something (elements.cpp).
const Value* element_running_nothing(const Expr& element, Frame& frame);

// The truth a condition with a reader gives when reading it runs nothing.
[[gnu::always_inline]] inline std::optional<bool> read_truth(const Expr& test, Frame& frame) {
    return test.read_truth ? test.read_truth(test, frame) : std::nullopt;
}

// The number an operand gives when evaluating it runs nothing and takes
// nothing as a number: a number at hand, arithmetic, a bitwise operator or
// a shift on such numbers, or a number an Array a local holds at such a
// number.
[[gnu::always_inline]] inline bool number_running_nothing(const Expr& operand, Frame& frame,
                                                          double& number) {
    if (number_at_hand(&operand, frame, number))
        return true;
    return operand.read_number && operand.read_number(operand, frame, number);
}

// A number held in place (an Array's element, a Dict's entry) replaced by
// `held op right`, for an arithmetic `op`: a number replaced by a number
// has nothing to release, so it is written over where it lies.
[[gnu::always_inline]] inline void update_number_in_place(Value& held, BinaryOp op, double right) {
    new (&held) Value(Value::number(runtime::arithmetic_number(op, held.as_number(), right)));
}

// A lowered node's two operands, as the operand orders (operands.h) take
// them: each evaluated as a node.
struct NodeOperands {
    EvalRuntime& runtime;
    Frame& frame;

    static const Expr* left(const Expr& node) { return node.first; }
    static const Expr* right(const Expr& node) { return node.second; }

    Result<Value> value(const Expr* operand) const { return run(operand, runtime, frame); }
};

} // namespace tevo::lowered
