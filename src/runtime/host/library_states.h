#pragma once

// What native library modules keep per runtime, as the host holds it. The
// library makes the table at its first use (runtime/stdlib/sdk); the host
// drops its per-run part when a new top-level run starts, and all of it
// with the runtime.

namespace tevo {

class LibraryStateTable {
public:
    virtual ~LibraryStateTable() = default;
    virtual void start_run() = 0;
};

} // namespace tevo
