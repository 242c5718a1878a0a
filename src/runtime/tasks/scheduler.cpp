// The scheduler's bookkeeping: waiter lists, the registry of spawned tasks,
// settling, and what task records let go of.

#include "runtime/tasks/scheduler.h"

#include "runtime/tasks/task_runtime.h"
#include "runtime/value/function.h"

namespace tevo {

// Tracks who waits on a task, which bodies and spawned tasks exist, and what happens when a task
// settles. A waiter is stored with its generation at registration, which is passed back on waking;
// adding it again refreshes that number instead of making a second entry. Bodies and registered
// tasks remember their own index, so removal from those lists needs no search for the slot. settle
// ties these together: it stores the outcome, unregisters the task, releases its payload and wakes
// the waiters.
void WaiterList::add(Waiter& waiter) {
    for (auto& [held, generation] : m_entries) {
        if (held.get() == &waiter) {
            generation = waiter.generation();
            return;
        }
    }
    m_entries.emplace_back(Ref<Waiter>::retained(&waiter), waiter.generation());
}

void WaiterList::wake_all() {
    if (m_entries.empty())
        return;
    // The list is emptied before any wake, so a waiter added meanwhile goes into a fresh list
    // rather than the one being walked.
    auto entries = std::move(m_entries);
    m_entries.clear();
    for (auto& [waiter, generation] : entries)
        waiter->wake(generation);
}

// Leaves the outcome and the waiters alone, because settle calls this before it wakes them.
void TaskState::release_kind_payload() {
    inner = Value();
    members.clear();
    function = {};
    arguments = {};
    scope = {};
    program.reset();
    denials = {};
    awaited = {};
    channel = {};
}

void TaskState::drop_payload() {
    release_kind_payload();
    waiters.clear();
    if (body) {
        // Nothing can resume the body for this task any more: it unwinds at
        // the scheduler's next chance.
        body->task = nullptr;
        // A body already unwinding keeps its earlier reason.
        if (!body->unwinding) {
            body->unwinding = true;
            body->unwind_reason = "task dropped";
        }
        body->owner->tasks.orphans.push_back(body);
        body = nullptr;
    }
    outcome.reset();
}

void CancellationState::drop_payload() {
    watched.clear();
    reason = Value();
}

namespace tasks {

void TaskScheduler::add_body(TaskBody& body) {
    body.slot = bodies.size();
    bodies.push_back(&body);
}

void TaskScheduler::remove_body(TaskBody& body) {
    TaskBody* last = bodies.back();
    // The last body fills the gap: removing A from A, B, C leaves C, B, with C's slot now 0.
    bodies[body.slot] = last;
    last->slot = body.slot;
    bodies.pop_back();
    if (!body.task)
        std::erase(orphans, &body);
}

void TaskScheduler::register_task(const Ref<TaskState>& task) {
    task->registry_slot = static_cast<uint32_t>(registry.size());
    registry.push_back(task);
}

void TaskScheduler::unregister_task(TaskState& task) {
    uint32_t slot = task.registry_slot;
    if (slot == TaskState::kNotRegistered)
        return;
    task.registry_slot = TaskState::kNotRegistered;
    Ref<TaskState> leaving = std::move(registry[slot]);
    // Holes stay until they exceed half the entries. With 5 entries, two removals leave holes and
    // the third compacts the list and renumbers the slots.
    if (++registry_holes * 2 <= registry.size())
        return;
    std::erase_if(registry, [](const Ref<TaskState>& entry) { return !entry; });
    registry_holes = 0;
    for (size_t i = 0; i < registry.size(); ++i)
        registry[i]->registry_slot = static_cast<uint32_t>(i);
}

std::vector<Ref<TaskState>> TaskScheduler::registered_tasks() const {
    std::vector<Ref<TaskState>> tasks;
    tasks.reserve(registry.size() - registry_holes);
    for (const Ref<TaskState>& task : registry)
        if (task)
            tasks.push_back(task);
    return tasks;
}

void TaskScheduler::clear_registry() {
    std::vector<Ref<TaskState>> leaving = std::move(registry);
    registry.clear();
    registry_holes = 0;
    for (const Ref<TaskState>& task : leaving)
        if (task)
            task->registry_slot = TaskState::kNotRegistered;
}

void settle(TaskScheduler& scheduler, TaskState& task, TaskOutcome outcome) {
    switch (outcome.kind) {
    case TaskOutcome::Kind::Fulfilled: task.status = "fulfilled"; break;
    case TaskOutcome::Kind::Rejected: task.status = "rejected"; break;
    case TaskOutcome::Kind::Cancelled: task.status = "cancelled"; break;
    }
    task.outcome = std::move(outcome);
    // Unregistering drops the registry's reference, which could be the last one, so this holds the
    // task until its waiters are woken.
    Ref<TaskState> keep = Ref<TaskState>::retained(&task);
    scheduler.unregister_task(task);
    task.release_kind_payload();
    task.waiters.wake_all();
}

} // namespace tasks
} // namespace tevo
