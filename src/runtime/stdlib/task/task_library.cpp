#include "runtime/stdlib/task/task_library.h"

#include "runtime/value/records.h"

namespace tevo::stdlib::task {

namespace {

// A missing or unconvertible number of seconds waits nothing.
double seconds_at(const Positional& arguments, size_t index) {
    if (index >= arguments.size())
        return 0;
    Result<double> seconds = arguments[index].to_number();
    return seconds.is_error() ? 0 : seconds.value();
}

Result<std::vector<Value>> task_list(const Positional& arguments, const char* wrong_member) {
    if (arguments.empty())
        return std::vector<Value>();
    if (!arguments[0].is(Kind::Array))
        return TevoCoreError::runtime("TypeException: task combinator expects Array");
    std::vector<Value> tasks = array_items(arguments[0]);
    for (const Value& item : tasks)
        if (!item.is(Kind::Task))
            return TevoCoreError::runtime(wrong_member);
    return tasks;
}

Result<Value> resolved(NativeCall& call) {
    Positional& arguments = call.positional();
    return call.runtime.task_resolved(arguments.empty() ? Value() : arguments[0]);
}

Result<Value> failed(NativeCall& call) {
    Positional& arguments = call.positional();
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
    return call.runtime.task_all(TRY(task_list(call.positional(), "all expects only Task values")));
}

Result<Value> race(NativeCall& call) {
    std::vector<Value> tasks = TRY(task_list(call.positional(), "race expects only Task values"));
    if (tasks.empty())
        return TevoCoreError::runtime("race expects at least one task");
    return call.runtime.task_race(std::move(tasks));
}

Result<Value> timeout(NativeCall& call) {
    Positional& arguments = call.positional();
    if (arguments.size() != 2)
        return TevoCoreError::runtime("timeout() expects seconds and task");
    if (!arguments[1].is(Kind::Task))
        return TevoCoreError::runtime("timeout expects a Task");
    return call.runtime.task_timeout(arguments[1], seconds_at(arguments, 0));
}

// Each function is exported under its native name without the prefix.
constexpr std::string_view kPrefix = "task.";
constexpr NativeFunctionRow kFunctions[] = {
    {"task.resolved", resolved}, {"task.failed", failed}, {"task.sleep", sleep},
    {"task.yield", yield},       {"task.all", all},       {"task.race", race},
    {"task.timeout", timeout},
};

constexpr std::string_view kClasses[] = {"Task", "Channel", "CancellationToken",
                                         "CancellationSource"};

ExportTable exports(std::string_view) {
    ExportTable table;
    for (std::string_view name : kClasses)
        table.insert_or_assign(std::string(name), Value::builtin_class(name));
    for (const NativeFunctionRow& row : kFunctions)
        export_function(table, row.name.substr(kPrefix.size()), row.name);
    return table;
}

NativeEntry find_function(std::string_view native_name) {
    return find_row(kFunctions, native_name);
}

} // namespace

const NativeLibrary library = {
    .exports = exports,
    .find_function = find_function,
};

} // namespace tevo::stdlib::task
