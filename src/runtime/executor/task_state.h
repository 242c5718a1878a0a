#pragma once

// What a Task is: its shared state (status, kind with the kind's payload,
// outcome), and the records behind Channel and cancellation values. A Task
// value is a handle to one TaskState; every copy sees the same state, and
// the state's address is the task's identity.

#include "front/ast_names.h"
#include "runtime/executor/dynamic_scope.h"
#include "runtime/executor/task_clock.h"
#include "runtime/value/call_arguments.h"
#include "runtime/value/environment.h"

#include <atomic>
#include <chrono>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace tevo {

struct FunctionValue;

namespace tasks {
struct TaskBody;
class Driver;
} // namespace tasks

// Numbered as the language's task model lists them.
enum class TaskKind : uint8_t {
    Ready,
    Sleep,
    AsyncCall,
    AwaitInCall,
    SpawnBlock,
    AwaitInBlock,
    All,
    Race,
    Timeout,
    ChannelRecv,
    Native,
};

struct TaskOutcome {
    enum class Kind : uint8_t { Fulfilled, Rejected, Cancelled };
    static TaskOutcome fulfilled(Value value) { return {Kind::Fulfilled, std::move(value), {}}; }
    static TaskOutcome rejected(std::string text, ExceptionClass klass = ExceptionClass::None) {
        return {Kind::Rejected, Value(), std::move(text), klass};
    }
    // Rejected with a built-in exception raised by the runtime.
    static TaskOutcome rejected(ExceptionClass klass, std::string_view message) {
        return rejected(exception_text(klass, message), klass);
    }
    static TaskOutcome cancelled(std::string reason) {
        return {Kind::Cancelled, Value(), std::move(reason)};
    }
    Kind kind;
    Value value;      // Fulfilled
    std::string text; // the error of Rejected, the rendered reason of Cancelled
    // The built-in class of a Rejected error, None for a script's own text.
    ExceptionClass exception_class = ExceptionClass::None;
};

// Something that waits for tasks to make progress: a driver on the
// executor, or the await loop of code running outside every task body. It
// registers where a poll found something not ready and is woken from
// there; a wake-up only makes it poll again. Registrations made before its
// last wake-up are stale and wake nothing.
class Waiter : public HeapObject {
public:
    uint32_t generation() const { return m_generation; }
    void wake(uint32_t generation) {
        if (generation != m_generation)
            return;
        ++m_generation;
        on_wake();
    }

protected:
    virtual void on_wake() = 0;

private:
    uint32_t m_generation = 0;
};

class WaiterList {
public:
    // A waiter registered again replaces its older registration, so lists
    // stay as long as the number of distinct waiters.
    void add(Waiter& waiter);
    // Wakes everyone registered (the list is taken first: a woken waiter
    // may register again at once).
    void wake_all();
    void clear() { m_entries.clear(); }
    bool empty() const { return m_entries.empty(); }

private:
    std::vector<std::pair<Ref<Waiter>, uint32_t>> m_entries;
};

struct ChannelState final : HeapObject {
    std::deque<Value> queue;
    bool closed = false;
    WaiterList receivers; // woken by a send or a close

protected:
    void drop_payload() override {
        queue.clear();
        receivers.clear();
    }
};

struct TaskState;

// Shared by a CancellationSource and every token made from it.
struct CancellationState final : HeapObject {
    std::vector<Ref<TaskState>> watched;
    Value reason;
    bool cancelled = false;

protected:
    void drop_payload() override;
};

struct TaskState final : HeapObject {
    const char* status = "pending";
    TaskKind kind = TaskKind::Ready;
    std::optional<TaskOutcome> outcome;

    // The kind's payload; what a kind does not use stays empty.
    TaskClock::time_point deadline{}; // Sleep, Timeout
    // A Sleep made by yield: its first poll leaves it pending, so that
    // awaiting it lets every task that is ready run once before it goes on.
    bool yield_pending = false;
    double seconds = 0;          // Timeout, already clamped
    Value inner;                 // Timeout
    std::vector<Value> members;  // All, Race
    Ref<FunctionValue> function; // AsyncCall
    CallArguments arguments;     // AsyncCall
    EnvRef scope;                // SpawnBlock
    const ast::BlockStatement* block = nullptr;
    ProgramRef program;              // owns `block`
    DynamicScope::Saved denials;     // AsyncCall, SpawnBlock: in force where it was made
    Ref<TaskState> awaited;          // AwaitInCall, AwaitInBlock
    Ref<ChannelState> channel;       // ChannelRecv
    CancelRequest cancel_request;    // Native
    tasks::TaskBody* body = nullptr; // the fiber of a started body
    tasks::Driver* driver = nullptr; // cleared by the driver when it goes
    WaiterList waiters;              // woken when the task settles
    uint32_t registry_slot = kNotRegistered;

    static constexpr uint32_t kNotRegistered = UINT32_MAX;

    bool settled() const { return outcome.has_value(); }
    bool runs_body() const {
        return kind == TaskKind::AsyncCall || kind == TaskKind::AwaitInCall ||
               kind == TaskKind::SpawnBlock || kind == TaskKind::AwaitInBlock;
    }
    // What only an unsettled task needs.
    void release_kind_payload();

protected:
    void drop_payload() override;
};

inline Value task_value(Ref<TaskState> task) {
    return Value::from(Kind::Task, std::move(task));
}

} // namespace tevo
