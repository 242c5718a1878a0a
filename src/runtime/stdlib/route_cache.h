#pragma once

// What the dispatchers remember per thread: for a name (or a class name
// and a method name) the entry that answered it, or that none did. The
// libraries decide by names alone and never change their answers, so the
// walk along a dispatcher's chain happens once per name.

#include "common/symbol.h"
#include "runtime/stdlib/native_library.h"

#include <absl/container/flat_hash_map.h>
#include <cstdint>
#include <vector>

namespace tevo::stdlib {

struct Route {
    NativeEntry entry = nullptr; // nullptr: no library takes the name
    uint8_t step = 0;            // the position in the chain of the library that took it
};

// Routes by one interned name: an array read by the symbol's dense id.
class SymbolRoutes {
public:
    template <typename Resolve>
    Route get(Symbol name, Resolve&& resolve) {
        uint32_t id = name.id();
        if (id >= m_known.size()) {
            m_known.resize(id + 1, false);
            m_routes.resize(id + 1);
        }
        if (!m_known[id]) {
            m_routes[id] = resolve();
            m_known[id] = true;
        }
        return m_routes[id];
    }

private:
    std::vector<bool> m_known;
    std::vector<Route> m_routes;
};

// Routes by a pair of interned names (class and method). A name made up at
// run time that was never interned is resolved without being remembered.
template <typename T>
class PairRoutes {
public:
    template <typename Resolve>
    T get(Symbol class_name, Symbol method, Resolve&& resolve) {
        if (!class_name || !method)
            return resolve();
        uint64_t key = (uint64_t{class_name.id()} << 32) | method.id();
        auto found = m_routes.find(key);
        if (found != m_routes.end())
            return found->second;
        T route = resolve();
        m_routes.emplace(key, route);
        return route;
    }

private:
    absl::flat_hash_map<uint64_t, T> m_routes;
};

} // namespace tevo::stdlib
