#pragma once

// The order of a loop, the same in both evaluators, which give only how
// each of its steps runs. A while loop tests, then runs a pass, until the
// test fails. A for loop evaluates what it walks once: a range's ends, the
// range then walked number by number and never built (it is never empty);
// a text, walked character by character while the loop holds it
// unchanged; anything else, gathered in full first, with no item at all
// running the else block. Each item gets a pass of its own, and after each
// pass the loop outcome decides whether the loop goes on.
//
// A loop is an evaluator's outcomes (statement_outcomes.h) with its steps:
//   test()       a while loop's test, Result<bool>;
//   range()      a range loop's ends evaluated, Result<runtime::NumberRange>;
//   iterable()   an item loop's iterable evaluated, Result<Value>;
//   pass(), pass(item)
//                one pass of a while loop, or of a for loop over its item
//                (in a scope of its own that binds the loop variable);
//   otherwise()  an item loop's else block;
//   passes()     if the evaluator has it, what it holds while the passes
//                run, made once the loop knows what it walks (before a
//                while loop's first test).

#include "runtime/eval/binary_operators.h"
#include "runtime/eval/characters.h"
#include "runtime/eval/eval_runtime.h"

#include <vector>

namespace tevo {

namespace loop_order {

struct NothingHeld {};

// What the loop holds while its passes run.
template <typename Loop>
[[gnu::always_inline]] inline auto held_for_passes(Loop& loop) {
    if constexpr (requires { loop.passes(); })
        return loop.passes();
    else
        return NothingHeld();
}

} // namespace loop_order

template <typename Loop>
[[gnu::always_inline]] inline typename Loop::Outcome while_holds(Loop& loop) {
    [[maybe_unused]] auto held = loop_order::held_for_passes(loop);
    for (;;) {
        // The test's result goes before the pass: nothing of it is kept
        // across the pass.
        if (Result<bool> holds = loop.test(); holds.is_error()) [[unlikely]]
            return loop.failed(holds.release_error());
        else if (!holds.value())
            return loop.normal();
        typename Loop::Outcome outcome = loop.pass();
        if (loop.ends_loop(outcome))
            return outcome;
    }
}

template <typename Loop>
[[gnu::always_inline]] inline typename Loop::Outcome for_each_number(Loop& loop) {
    // The range is taken out of its result, which ends before the passes:
    // nothing of it is kept across them.
    runtime::NumberRange range;
    if (Result<runtime::NumberRange> evaluated = loop.range(); evaluated.is_error()) [[unlikely]]
        return loop.failed(evaluated.release_error());
    else
        range = evaluated.value();
    [[maybe_unused]] auto held = loop_order::held_for_passes(loop);
    for (uint64_t step = 0; step <= range.span; ++step) {
        typename Loop::Outcome outcome =
            loop.pass(Value::number(static_cast<double>(range.at(step))));
        if (loop.ends_loop(outcome))
            return outcome;
    }
    return loop.normal();
}

template <typename Loop>
[[gnu::always_inline]] inline typename Loop::Outcome for_each_item(Loop& loop,
                                                                   EvalRuntime& runtime) {
    Result<Value> evaluated = loop.iterable();
    if (evaluated.is_error()) [[unlikely]]
        return loop.failed(evaluated.release_error());
    Value iterable = evaluated.release_value();
    if (iterable.is_string() && !iterable.text().empty()) {
        // `iterable` holds the text unchanged while it is walked.
        std::string_view text = iterable.text();
        [[maybe_unused]] auto held = loop_order::held_for_passes(loop);
        for (size_t start = 0; start < text.size();) {
            size_t end = runtime::character_end(text, start);
            typename Loop::Outcome outcome =
                loop.pass(Value::string(text.substr(start, end - start)));
            if (loop.ends_loop(outcome))
                return outcome;
            start = end;
        }
        return loop.normal();
    }
    Result<std::vector<Value>> gathered = runtime.iterable_items(iterable);
    if (gathered.is_error()) [[unlikely]]
        return loop.failed(gathered.release_error());
    std::vector<Value>& items = gathered.value();
    if (items.empty())
        return loop.otherwise();
    [[maybe_unused]] auto held = loop_order::held_for_passes(loop);
    for (Value& item : items) {
        typename Loop::Outcome outcome = loop.pass(std::move(item));
        if (loop.ends_loop(outcome))
            return outcome;
    }
    return loop.normal();
}

} // namespace tevo
