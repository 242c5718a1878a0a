/*
 * Builds the export table of std/task and answers the calls made through it. exports() names each
 * function value "task." plus its short name; call() later gets that full name back, strips the
 * prefix and looks the rest up in kFunctions before call_known picks the branch. Argument checks
 * come first, so a bad argument gives an error before the runtime is asked for a task.
 */
#include "runtime/stdlib/task/task_module.h"

#include "runtime/value_records.h"

#include <fmt/format.h>

namespace tevo::stdlib::task {

namespace {

// A missing or unconvertible number of seconds waits nothing.
double seconds_of(const Positional& arguments, size_t index) {
    if (index >= arguments.size())
        return 0;
    Result<double> seconds = arguments[index].to_number();
    return seconds.is_error() ? 0 : seconds.value();
}

// No argument at all counts as an empty list, which "all" passes on and "race" refuses. Arguments
// after the first are not looked at, and the first item that is no Task fails the whole call.
Result<std::vector<Value>> task_list(const Positional& arguments, std::string_view combinator) {
    if (arguments.empty())
        return std::vector<Value>();
    if (!arguments[0].is(Kind::Array))
        return TevoCoreError::runtime("TypeException: task combinator expects Array");
    std::vector<Value> tasks = array_items(arguments[0]);
    for (const Value& item : tasks)
        if (!item.is(Kind::Task))
            return TevoCoreError::runtime(fmt::format("{} expects only Task values", combinator));
    return tasks;
}

// The name must already be one of kFunctions: whatever matches no branch is handled as timeout, so
// a name added to the table needs its own branch here.
Result<Value> call_known(Runtime& runtime, std::string_view name, Positional& arguments) {
    if (name == "resolved")
        return runtime.task_resolved(arguments.empty() ? Value() : arguments[0]);
    if (name == "failed")
        return runtime.task_rejected(arguments.empty() ? std::string("Task failed")
                                                       : arguments[0].render());
    if (name == "sleep")
        return runtime.task_sleep(seconds_of(arguments, 0));
    if (name == "yield")
        return runtime.task_yield();
    if (name == "all")
        return runtime.task_all(TRY(task_list(arguments, "all")));
    if (name == "race") {
        std::vector<Value> tasks = TRY(task_list(arguments, "race"));
        if (tasks.empty())
            return TevoCoreError::runtime("race expects at least one task");
        return runtime.task_race(std::move(tasks));
    }
    // timeout
    if (arguments.size() != 2)
        return TevoCoreError::runtime("timeout() expects seconds and task");
    if (!arguments[1].is(Kind::Task))
        return TevoCoreError::runtime("timeout expects a Task");
    // Scripts pass the seconds first and the task second; the runtime takes them the other way
    // round.
    return runtime.task_timeout(arguments[1], seconds_of(arguments, 0));
}

constexpr std::string_view kFunctions[] = {"resolved", "failed", "sleep",  "yield",
                                           "all",      "race",   "timeout"};
constexpr std::string_view kClasses[] = {"Task", "Channel", "CancellationToken",
                                         "CancellationSource"};
constexpr std::string_view kPrefix = "task.";

} // namespace

std::vector<std::pair<std::string, Value>> exports() {
    std::vector<std::pair<std::string, Value>> table;
    for (std::string_view name : kClasses)
        table.emplace_back(std::string(name), Value::builtin_class(name));
    for (std::string_view name : kFunctions)
        table.emplace_back(std::string(name),
                           make_native_function(fmt::format("{}{}", kPrefix, name)));
    return table;
}

NativeAnswer call(Runtime& runtime, std::string_view name, Positional& arguments) {
    // An empty answer means the name belongs to another module, which is different from an error.
    if (!name.starts_with(kPrefix))
        return std::nullopt;
    std::string_view short_name = name.substr(kPrefix.size());
    for (std::string_view known : kFunctions)
        if (short_name == known)
            return call_known(runtime, short_name, arguments);
    return std::nullopt;
}

} // namespace tevo::stdlib::task
