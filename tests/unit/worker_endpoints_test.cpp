// The registry behind worker handles holds only what can still be reached:
// an entry goes once its handle (and any receive waiting on it) is gone and
// its worker has ended, so a long run of Worker.spawn_handle leaves it as
// small as it started. Seen from outside a script, where the registry can
// be counted.

#include "runtime/runtime.h"
#include "runtime/stdlib/sdk/library_states.h"
#include "runtime/stdlib/worker/endpoint_state.h"

#include <gtest/gtest.h>

namespace tevo::stdlib::worker {
namespace {

TEST(WorkerEndpoints, HandlesOfEndedWorkersLeaveNoEntryBehind) {
    Runtime runtime = Runtime::with_policy({}, RuntimePolicy{});
    runtime.set_echo_output(false);
    Result<ExecutionOutput> run =
        runtime.run_script_source_with_args_and_source_file_inner(R"(
from std/worker import Worker;
function ends(inbox) { return 1; }
let total := 0;
// Each handle let go once its worker has ended...
for (i in 1 ... 200) { let h := Worker.spawn_handle(ends); total := total + await { h.result() }; }
// ...and each let go at once, while its worker may still run: only the
// result is kept.
let results := [];
for (i in 1 ... 200) { results.push(Worker.spawn_handle(ends).result()); }
for (r in results) { total := total + await { r }; }
let kept := Worker.spawn_handle(ends);
total := total + await { kept.result() };
say total;
)",
                                                                  {}, "handles.tvx");
    ASSERT_FALSE(run.is_error()) << run.error().display();
    EXPECT_EQ(run.value().stdout_text, "401\n");
    auto* endpoints = NativeRuntime(runtime).library_states().find<WorkerEndpoints>();
    ASSERT_NE(endpoints, nullptr);
    // At most the last handle, which the run's top level may still hold.
    EXPECT_LE(endpoints->size(), 1u);
}

} // namespace
} // namespace tevo::stdlib::worker
