#pragma once

// The modules a runtime has loaded, by import path as written, and the
// paths whose files are running now. Both live as long as the runtime.

#include "runtime/value/environment.h"

#include <absl/container/flat_hash_map.h>
#include <absl/container/flat_hash_set.h>
#include <string>
#include <vector>

namespace tevo {

struct ModuleRecord {
    ExportTable exports;
};

struct ModuleCache {
    absl::flat_hash_map<std::string, ModuleRecord> records;
    absl::flat_hash_set<std::string> loading;
    // The scopes of module files that ran. A module scope and the closures
    // it exports hold each other, so the runtime lets them go itself.
    std::vector<EnvRef> scopes;

    ModuleCache() = default;
    ModuleCache(const ModuleCache&) = delete;
    ModuleCache& operator=(const ModuleCache&) = delete;
    ~ModuleCache() {
        records.clear();
        for (const EnvRef& scope : scopes)
            scope->clear();
    }
};

} // namespace tevo
