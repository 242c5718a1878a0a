// The export table of std/worker and the calls it answers, by name.

#include "runtime/stdlib/worker/worker.h"
#include "runtime/stdlib/worker/worker_library.h"

#include <fmt/format.h>

namespace tevo::stdlib::worker {

namespace {

Result<Value> unsupported_static(NativeCall& call) {
    return TevoCoreError::thrown(fmt::format("unsupported method '{}' for Worker", call.name));
}

constexpr NativeFunctionRow kWorkerMethods[] = {
    {"spawn", spawn},
    {"spawn_handle", spawn_handle},
};

ExportTable exports(std::string_view) {
    ExportTable table;
    for (std::string_view name : {"Worker", "WorkerHandle"})
        table.insert_or_assign(std::string(name), Value::builtin_class(name));
    return table;
}

// Every static call on Worker is answered here, named arguments or not.
NativeEntry find_class_method_named(std::string_view class_name, std::string_view method) {
    if (class_name != "Worker")
        return nullptr;
    NativeEntry entry = find_row(kWorkerMethods, method);
    return entry ? entry : unsupported_static;
}

bool has_class_method(std::string_view class_name, std::string_view method) {
    return class_name == "Worker" && find_row(kWorkerMethods, method) != nullptr;
}

} // namespace

const NativeLibrary library = {
    .exports = exports,
    .find_class_method_named = find_class_method_named,
    .find_object_method = find_endpoint_method,
    .has_class_method = has_class_method,
    .has_object_method = has_endpoint_method,
};

} // namespace tevo::stdlib::worker
