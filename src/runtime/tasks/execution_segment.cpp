/*
 * Moves a task body's share of the runtime's stacks in and out around each stretch it runs. enter
 * notes each stack's height and pushes the saved entries; leave saves what lies above that height
 * and cuts the stack back. They must be paired on the same state, since leave uses the heights
 * from the last enter.
 */
#include "runtime/tasks/execution_segment.h"

#include "runtime/tasks/task_runtime.h"

namespace tevo::tasks {

namespace {

template <typename T>
size_t push_saved(std::vector<T>& stack, std::vector<T>& saved) {
    // Measured before the push: with 3 entries from the resumer and 2 saved, the base is 3 and the
    // height becomes 5. leave later takes everything from index 3 up.
    size_t base = stack.size();
    if (!saved.empty()) {
        for (T& entry : saved)
            stack.push_back(std::move(entry));
        saved.clear();
    }
    return base;
}

template <typename T>
void take_above(std::vector<T>& stack, std::vector<T>& saved, size_t base) {
    if (stack.size() <= base)
        return;
    auto first = stack.begin() + static_cast<ptrdiff_t>(base);
    saved.assign(std::make_move_iterator(first), std::make_move_iterator(stack.end()));
    stack.erase(first, stack.end());
}

// One swap serves both ways: enter parks the resumer's values in the segment, and leave brings
// them back.
void swap_values(TaskRuntimeState& state, ProgramRef& program, FunctionNesting& functions) {
    std::swap(state.current_program, program);
    std::swap(state.functions, functions);
}

} // namespace

void ExecutionSegment::enter(TaskRuntimeState& state) {
    m_base.special_props = state.special_props.put_back(m_special_props);
    m_base.current_envs = push_saved(state.current_envs, m_current_envs);
    m_base.method_stack = push_saved(state.method_stack, m_method_stack);
    m_base.polling_stack = push_saved(state.tasks.polling_stack, m_polling_stack);
    m_base.async_body_stack = push_saved(state.tasks.async_body_stack, m_async_body_stack);
    swap_values(state, m_current_program, m_functions);
}

void ExecutionSegment::leave(TaskRuntimeState& state) {
    state.special_props.take_above(m_base.special_props, m_special_props);
    take_above(state.current_envs, m_current_envs, m_base.current_envs);
    take_above(state.method_stack, m_method_stack, m_base.method_stack);
    take_above(state.tasks.polling_stack, m_polling_stack, m_base.polling_stack);
    take_above(state.tasks.async_body_stack, m_async_body_stack, m_base.async_body_stack);
    swap_values(state, m_current_program, m_functions);
}

} // namespace tevo::tasks
