// The export table of std/proc and the calls it answers, by name.

#include "runtime/stdlib/proc/entries.h"
#include "runtime/stdlib/proc/proc_library.h"
#include "runtime/value/records.h"

#include <fmt/format.h>

namespace tevo::stdlib::proc {

namespace {

constexpr NativeFunctionRow kProcMethods[] = {
    {"pid", proc_pid},
    {"run", proc_run},
    {"is_success", proc_is_success},
    {"status_text", proc_status_text},
    {"pipeline", proc_pipeline},
    {"run_async", proc_run_async},
    {"pipeline_async", proc_pipeline_async},
    {"exit", proc_exit},
    {"onsignal", proc_onsignal},
    {"kill", proc_kill},
};

constexpr NativeFunctionRow kEnvMethods[] = {
    {"get", env_get},
    {"set", env_set},
    {"remove", env_remove},
};

constexpr NativeFunctionRow kFunctions[] = {
    {"sleep", sleep},
    {"sleep_async", sleep_async},
};

ExportTable exports(std::string_view) {
    ExportTable table;
    table.insert_or_assign("Proc", Value::builtin_class("Proc"));
    table.insert_or_assign("Env", Value::builtin_class("Env"));
    for (const NativeFunctionRow& row : kFunctions)
        export_function(table, row.name, row.name);
    return table;
}

NativeEntry find_function(std::string_view native_name) {
    return find_row(kFunctions, native_name);
}

NativeEntry find_class_method(std::string_view class_name, std::string_view method) {
    if (class_name == "Proc")
        return find_row(kProcMethods, method);
    if (class_name == "Env")
        return find_row(kEnvMethods, method);
    return nullptr;
}

} // namespace

Result<void> require_proc_capability(NativeCall& call) {
    return call.runtime.assert_capability(
        "proc", fmt::format("{}.{} is denied by runtime policy", call.class_name, call.name));
}

const NativeLibrary library = {
    .exports = exports,
    .find_function = find_function,
    .find_class_method = find_class_method,
};

} // namespace tevo::stdlib::proc
