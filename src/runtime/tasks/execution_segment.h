#pragma once

// The runtime's stacks that follow the C++ call stack (dynamic-scope
// layers, calling scopes, running methods, task polls, async bodies) and
// the values that go with them (the current tree, the function depth and a
// pending do-return). A task body runs on a fiber of its own and may stop
// in the middle of all of them: while it is suspended, the entries it
// pushed are kept here, and they go back on top of whatever the next
// resumer has when it resumes.

#include "front/ast.h"
#include "runtime/eval/function_nesting.h"
#include "runtime/eval/lowered/lowered.h"
#include "runtime/executor/dynamic_scope.h"
#include "runtime/value/environment.h"

#include <absl/container/flat_hash_map.h>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tevo {

struct TaskRuntimeState;
struct MethodValue;
struct FunctionValue;
struct TaskState;

namespace tasks {

class ExecutionSegment {
public:
    // A body starts in its own tree, with no function around it and no
    // return pending, under the denials in force where its task was made
    // (a layer of its own, or none).
    ExecutionSegment(ProgramRef program, DynamicScope::Saved denials)
        : m_special_props(std::move(denials)), m_current_program(std::move(program)) {
        m_functions.depth = 1; // the body is a function level of its own
    }
    // Puts the body's entries on top of the runtime's stacks and makes its
    // values current; the resumer's values are kept here meanwhile.
    void enter(TaskRuntimeState& state);
    // Takes the body's entries back out and restores the resumer's values.
    void leave(TaskRuntimeState& state);

private:
    DynamicScope::Saved m_special_props;
    std::vector<lowered::CallerScopeEntry> m_current_envs;
    std::vector<Ref<MethodValue>> m_method_stack;
    std::vector<TaskState*> m_polling_stack;
    std::vector<const FunctionValue*> m_async_body_stack;

    ProgramRef m_current_program;
    FunctionNesting m_functions;

    struct Base {
        size_t special_props = 0;
        size_t current_envs = 0;
        size_t method_stack = 0;
        size_t polling_stack = 0;
        size_t async_body_stack = 0;
    } m_base;
};

} // namespace tasks
} // namespace tevo
