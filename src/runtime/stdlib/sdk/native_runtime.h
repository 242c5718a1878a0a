#pragma once

// What a native module may ask of the runtime that called it: values,
// calls, tasks, output, capabilities and what it keeps per runtime. Every
// entry gets one through its NativeCall; it stands for the runtime for the
// length of the call (a callback kept past it keeps a KeptRuntime). The
// methods forward, out of line, to the interpreter, which modules do not
// see. The modules that handle code itself (compile and run it, rebuild
// functions, classes and scopes) ask more of a CodeRuntime (code_runtime.h).

#include "common/capability.h"
#include "common/result.h"
#include "runtime/stdlib/sdk/library_states.h"
#include "runtime/value/call_arguments.h"
#include "runtime/value/environment.h"
#include "runtime/value/value.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tevo {
class Runtime;
struct TaskState;
struct ObjectValue;
class CompiledRegex;
} // namespace tevo

namespace tevo::stdlib {

class KeptRuntime;
class HeldReleaseWork;

class NativeRuntime {
public:
    explicit NativeRuntime(Runtime& runtime) : m_runtime(runtime) {}
    NativeRuntime(const NativeRuntime&) = delete;
    NativeRuntime& operator=(const NativeRuntime&) = delete;

    // ---- Rendering and converting values ----
    // The text a value shows as (its `to_string` for an object).
    Result<std::string> render_value(const Value& value);
    // The text the string operators take of a value.
    Result<std::string> value_to_operator_string(const Value& value);
    // Plain scalars answer inline; the rest may run an object's method.
    Result<double> value_to_number(const Value& value) {
        if (value.is_number()) [[likely]]
            return value.as_number();
        return value_to_number_general(value);
    }
    Result<bool> value_is_truthy(const Value& value) {
        if (is_scalar_kind(value.kind())) [[likely]]
            return value.is_truthy();
        return value_is_truthy_general(value);
    }
    // A reference or cell read through to what it holds.
    Result<Value> deref_value(Value value);
    Result<Value> normalize_value(Value value);
    std::string typeof_name(const Value& value);

    // ---- Capabilities and policy ----
    bool is_denied(Capability capability);
    // Refuses with `message` when the capability is denied.
    Result<void> assert_capability(Capability capability, std::string_view message);
    // The warning a blocking operation gives inside a task at debug levels.
    Result<void> warn_blocking_operation(std::string_view operation);
    uint32_t debug_level() const;
    // The largest text one operation builds.
    size_t largest_text() const;
    // The deepest XML tree std/xml serialises or searches.
    size_t deepest_xml() const;

    // ---- What modules keep per runtime ----
    LibraryStates& library_states();
    // Clean-up that waits for the next statement boundary.
    void adopt_orphans(std::vector<Value> orphans);
    // Runs the clean-up that waits now, held release work too (the process
    // ends at once).
    void run_all_release_work();
    // What a native resource leaves to do once its last holder is gone and
    // the runtime can look at its policy again (a temporary file to remove
    // unless files are denied then), held from the moment the resource is
    // made. It runs no script code; it is dropped once the runtime is gone.
    HeldReleaseWork hold_release_work(std::function<void(NativeRuntime&)> work);
    // Every object is announced when it is made, so that scope clean-up can
    // tell at once whether any live object answers `__demolish__`.
    void track_new_object(ObjectValue& object);
    // A native handle whose resource goes back when its last object does:
    // clean-up demolishes it only when it dies inside collections.
    void track_new_handle(ObjectValue& object);

    // ---- Tasks ----
    Value task_resolved(Value value);
    Value task_rejected(std::string text);
    Value task_rejected(ExceptionClass klass, std::string_view message);
    Value task_sleep(double seconds);
    Value task_yield();
    Value task_timeout(Value inner, double seconds);
    Value task_all(std::vector<Value> members);
    Value task_race(std::vector<Value> members);
    // One step of a task that is not the running one; true once it is done.
    Result<bool> poll_task(TaskState& task);
    Result<Value> await_value(Value value);
    void cancel_task(TaskState& task, const Value& reason);

    // ---- Calling back into script code ----
    Result<Value> call_value(Value callee, CallArguments arguments);
    Result<Value> call_object_method(const Value& object, std::string_view name,
                                     CallArguments arguments);
    Result<Value> call_method_named(Value receiver, std::string_view name, CallArguments arguments);
    bool object_has_method(const ObjectValue& object, std::string_view name);
    // A handle on this runtime for callbacks it outlives; it does not keep
    // the runtime alive.
    KeptRuntime kept() const;

    // ---- Regular expressions (sdk/regexes.h) ----
    Result<std::shared_ptr<const CompiledRegex>> compile_regex(std::string_view pattern,
                                                               std::string_view flags);

    // ---- Errors ----
    // An error that throws the value itself.
    TevoCoreError thrown_value_error(std::string text, Value value);

    // ---- Output ----
    Result<void> emit_stdout(std::string_view text);
    Result<void> emit_stderr(std::string_view text);
    // The value `SYSTEM` names.
    Value current_system_value();

    // The interpreter this stands for, for the SDK's own implementation.
    Runtime& core() const { return m_runtime; }

private:
    Result<double> value_to_number_general(const Value& value);
    Result<bool> value_is_truthy_general(const Value& value);

    Runtime& m_runtime;
};

// Calls a value with positional arguments only, moved from: a plain
// function takes them straight into its slots (a callback called once per
// line builds no argument list).
Result<Value> call_positional(NativeRuntime& runtime, const Value& callee,
                              std::span<Value> arguments);
inline Result<Value> call_positional(NativeRuntime& runtime, const Value& callee, Value argument) {
    return call_positional(runtime, callee, std::span<Value>(&argument, 1));
}

// Release work held for a resource (NativeRuntime::hold_release_work).
class HeldReleaseWork {
public:
    HeldReleaseWork() = default;
    // The resource is released: the work is due at the next clean-up.
    void release();
    // The resource did the work itself: it is dropped.
    void forget();

private:
    friend class NativeRuntime;
    HeldReleaseWork(Ref<OrphanSink> queue, uint64_t key) : m_queue(std::move(queue)), m_key(key) {}
    Ref<OrphanSink> m_queue; // the runtime's clean-up queue
    uint64_t m_key = 0;
};

// A handle on a runtime that a callback keeps past the call that made it
// (a toolkit's signal, a line editor's completion); it does not keep the
// runtime alive, so its holder must go first.
class KeptRuntime {
public:
    NativeRuntime& runtime() const;

private:
    friend class NativeRuntime;
    struct Held;
    explicit KeptRuntime(std::shared_ptr<Held> held) : m_held(std::move(held)) {}
    std::shared_ptr<Held> m_held;
};

} // namespace tevo::stdlib
