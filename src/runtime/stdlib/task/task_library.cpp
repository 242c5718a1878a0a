/*
 * Exposes task creation, waiting and combining to scripts as std/task. Each entry checks or
 * defaults its arguments and passes them to the runtime, which does the actual scheduling; nothing
 * is kept here between calls. The combinators take their tasks through task_list, so an argument
 * of the wrong kind fails before the runtime is asked. The tables at the end tie the functions and
 * four runtime classes to the import path.
 */
#include "runtime/stdlib/task/task_library.h"

#include "runtime/stdlib/sdk/sdk.h"

namespace tevo::stdlib::task {

namespace {

// A missing or unconvertible number of seconds waits nothing.
double seconds_at(const Positional& arguments, size_t index) {
    if (index >= arguments.size())
        return 0;
    // A failed conversion is dropped here and becomes 0, so a bad duration raises no error in
    // sleep or timeout.
    Result<double> seconds = arguments[index].to_number();
    return seconds.is_error() ? 0 : seconds.value();
}

// Reads the list from the first argument and ignores further ones. No argument at all counts as an
// empty list, which `all` passes on and `race` refuses. `wrong_member` lets each caller name
// itself in the error.
Result<std::vector<Value>> task_list(const Positional& arguments, const char* wrong_member) {
    if (arguments.empty())
        return std::vector<Value>();
    if (!arguments[0].is(Kind::Array))
        return TevoCoreError::runtime(
            exception_text(ExceptionClass::Type, "task combinator expects Array"));
    // Copied out of the array into a vector of its own, which the callers can hand on to the
    // runtime.
    std::vector<Value> tasks = array_items(arguments[0]).to_vector();
    for (const Value& item : tasks)
        if (!item.is(Kind::Task))
            return TevoCoreError::runtime(wrong_member);
    return tasks;
}

Result<Value> resolved(NativeCall& call) {
    Positional& arguments = call.positional();
    // Without an argument the task is resolved with a default Value.
    return call.runtime.task_resolved(arguments.empty() ? Value() : arguments[0]);
}

Result<Value> failed(NativeCall& call) {
    Positional& arguments = call.positional();
    // The reason is passed on as text: any value given is rendered first, so the task does not
    // carry the value itself.
    return call.runtime.task_rejected(arguments.empty() ? std::string("Task failed")
                                                        : arguments[0].render());
}

Result<Value> sleep(NativeCall& call) {
    return call.runtime.task_sleep(seconds_at(call.positional(), 0));
}

Result<Value> yield(NativeCall& call) {
    return call.runtime.task_yield();
}

Result<Value> all(NativeCall& call) {
    // An empty list is allowed here and goes to the runtime as it is.
    return call.runtime.task_all(TRY(task_list(call.positional(), "all expects only Task values")));
}

Result<Value> race(NativeCall& call) {
    std::vector<Value> tasks = TRY(task_list(call.positional(), "race expects only Task values"));
    // Refused here because with no tasks there is none that could finish first. This covers both a
    // missing argument and an empty array.
    if (tasks.empty())
        return TevoCoreError::runtime("race expects at least one task");
    return call.runtime.task_race(std::move(tasks));
}

Result<Value> timeout(NativeCall& call) {
    Positional& arguments = call.positional();
    // Both arguments are required, so the reads of index 0 and 1 below stay in range.
    TRY(expect_count_worded(arguments.size(), 2, 2,
                            [] { return std::string("timeout() expects seconds and task"); }));
    if (!arguments[1].is(Kind::Task))
        return TevoCoreError::runtime("timeout expects a Task");
    // The script gives seconds first and the task second, while the runtime call takes them the
    // other way round. Seconds that do not convert become 0.
    return call.runtime.task_timeout(arguments[1], seconds_at(arguments, 0));
}

// Native names carry the module's prefix; each is exported without it.
constexpr FunctionRow kFunctions[] = {
    {.name = "task.resolved", .entry = resolved, .exported_as = "resolved"},
    {.name = "task.failed", .entry = failed, .exported_as = "failed"},
    {.name = "task.sleep", .entry = sleep, .exported_as = "sleep"},
    {.name = "task.yield", .entry = yield, .exported_as = "yield"},
    {.name = "task.all", .entry = all, .exported_as = "all"},
    {.name = "task.race", .entry = race, .exported_as = "race"},
    {.name = "task.timeout", .entry = timeout, .exported_as = "timeout"},
};

// The scheduler's classes, which the runtime serves.
constexpr std::string_view kTask = "Task";
// Named constants and not literals, because each also serves as the template argument of
// runtime_class below.
constexpr std::string_view kChannel = "Channel";
constexpr std::string_view kCancellationToken = "CancellationToken";
constexpr std::string_view kCancellationSource = "CancellationSource";

// Each class name appears twice in its row, as the exported name and as the class to fetch; the
// two must match for a script to get the class it asks for.
constexpr ValueRow kValues[] = {
    {kTask, runtime_class<kTask>},
    {kChannel, runtime_class<kChannel>},
    {kCancellationToken, runtime_class<kCancellationToken>},
    {kCancellationSource, runtime_class<kCancellationSource>},
};

constexpr ImportPath kPaths[] = {{.path = "std/task", .functions = kFunctions, .values = kValues}};

} // namespace

// Points into a static table, so the caller may keep the span.
std::span<const ImportPath> import_paths() {
    return kPaths;
}

} // namespace tevo::stdlib::task
