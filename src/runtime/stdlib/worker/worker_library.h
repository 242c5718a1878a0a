#pragma once

// std/worker: `Worker.spawn` runs a callable on a thread of its own inside
// a child runtime and gives a Task of its result; `Worker.spawn_handle`
// also connects the two by message channels (WorkerHandle, WorkerInbox).

#include "runtime/stdlib/sdk/module.h"

#include <span>

namespace tevo::stdlib::worker {

std::span<const ImportPath> import_paths();

} // namespace tevo::stdlib::worker
