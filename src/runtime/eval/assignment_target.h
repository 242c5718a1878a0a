#pragma once

// Assignment targets with their parts evaluated once. Compound assignment
// and `++`/`--` read the current value and store the new one through the
// same evaluation, so `a[f()] += 1` calls f once. Nested targets are
// resolved from the inside out: a rebuilt container (a new String, or a
// changed copy of a collection that lives in no shared cell) is written
// back into the place it was read from, never by evaluating its
// expression again.

#include "common/function_ref.h"
#include "runtime/eval/eval_runtime.h"

namespace tevo::assignment {

// The place a target designates: `read` gives its current value, `write`
// stores a value there with a weak flag.
struct Target {
    FunctionRef<Result<Value>()> read;
    FunctionRef<Result<void>(Value, bool)> write;
};

// Where a container that had to be rebuilt goes.
using WriteBack = FunctionRef<Result<void>(Value)>;

// Evaluates the parts of `target` once, as an expression would (container
// first, then index or key), and hands the place they designate to `body`.
Result<Value> with_target(EvalRuntime& runtime, const ast::Expr* target, const EnvRef& scope,
                          FunctionRef<Result<Value>(const Target&)> body);

// A compound assignment (arithmetic, `_=`, `?:=`) on a place whose parts
// are evaluated, the right side too: the current value read, the new one
// made from it and stored, and given.
Result<Value> update_place(EvalRuntime& runtime, AssignOp op, const Target& place,
                           const Value& right);

// `++` or `--` on a place whose parts are evaluated: the value before (a
// Ref read through) and the number after, which is stored.
struct Step {
    Value old_value;
    Value new_value;
};
Result<Step> step_place(EvalRuntime& runtime, const Target& place, double step);

// A store into a name: through the Ref it holds, or into its binding.
Result<void> write_name(EvalRuntime& runtime, const ast::Identifier* name, Value value, bool weak,
                        const EnvRef& scope);

// Stores into the element `index` of an evaluated container.
Result<void> store_element(EvalRuntime& runtime, Value container, const Value& index, Value value,
                           bool weak, WriteBack write_back, int depth = 0);

// Stores into the slice (start, count) of the container that a plain name
// holds; any other container expression is refused.
Result<void> store_slice_in_name(EvalRuntime& runtime, const ast::Expr* container,
                                 const Value& start, const Value& count, Value value,
                                 const EnvRef& scope);

// Stores under `key` in an evaluated container. `through_ref` is set once a
// Ref has been followed to reach it.
Result<void> store_entry(EvalRuntime& runtime, Value container, const KeyText& key, Value value,
                         bool weak, WriteBack write_back, bool through_ref = false, int depth = 0);

// How many Refs a store follows before giving up, as dereferencing does.
inline constexpr int kMaxRefSteps = 32;

// The value a stored form stands for, without running script code: weak
// forms resolved, a shared cell's content.
Value plain_form(const Value& value);

TevoCoreError unsupported_target();
TevoCoreError read_only();
TevoCoreError ref_steps_exceeded();

} // namespace tevo::assignment
