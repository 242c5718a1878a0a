// The rows of std/worker: the class Worker, whose static methods spawn,
// and the two endpoint classes its spawn_handle connects. Named arguments
// reach every entry: the spawns read their denials from them, the
// endpoint methods ignore them.

#include "runtime/stdlib/worker/worker.h"
#include "runtime/stdlib/worker/worker_library.h"

namespace tevo::stdlib::worker {

namespace {

constexpr MethodRow kWorkerStatics[] = {
    {"spawn", spawn, kPassed},
    {"spawn_handle", spawn_handle, kPassed},
};

constexpr MethodRow kInboxMethods[] = {
    {"send", worker_endpoint_send, kPassed},
    {"recv", worker_endpoint_recv, kPassed},
    {"close", worker_endpoint_close, kPassed},
};

constexpr MethodRow kHandleMethods[] = {
    {"send", worker_endpoint_send, kPassed},   {"recv", worker_endpoint_recv, kPassed},
    {"close", worker_endpoint_close, kPassed}, {"done", worker_handle_done, kPassed},
    {"status", worker_handle_status, kPassed}, {"result", worker_handle_result, kPassed},
    {"cancel", worker_handle_cancel, kPassed},
};

// Every static call on Worker is answered here, named arguments or not.
constexpr ClassRows kClasses[] = {
    {.name = "Worker",
     .static_methods = kWorkerStatics,
     .unlisted_static_methods = Unlisted::Thrown,
     .unlisted_static_named = kPassed},
    {.name = "WorkerHandle", .methods = kHandleMethods, .unlisted_methods = Unlisted::Thrown},
    // Only a worker's own callable receives an inbox.
    {.name = "WorkerInbox",
     .methods = kInboxMethods,
     .unlisted_methods = Unlisted::Thrown,
     .exported = false},
};

constexpr ImportPath kPaths[] = {
    {.path = "std/worker", .classes = kClasses, .capability = Capability::worker}};

} // namespace

std::span<const ImportPath> import_paths() {
    return kPaths;
}

} // namespace tevo::stdlib::worker
