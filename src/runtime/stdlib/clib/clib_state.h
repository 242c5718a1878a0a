#pragma once

// The C libraries a runtime has loaded and the functions bound in them,
// by text id ("lib-1", "fn-2"): the objects scripts hold carry only the
// id. Entries live as long as the runtime; a closed library stays loaded,
// so that nothing bound in it can point into unmapped code.

#include "runtime/stdlib/clib/descriptors.h"

#include <absl/container/flat_hash_map.h>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tevo::stdlib::clib {

struct ClibLibrary {
    void* handle = nullptr;
    bool closed = false;
};

struct ClibFunctionState {
    std::string library_id;
    std::string name;
    std::vector<ClibDescriptor> params;
    ClibDescriptor result;
    // The shim's codes of the descriptors, worked out once.
    std::vector<uint32_t> parameter_codes;
    uint32_t return_code = 0;
    void* address = nullptr;
    // The library's function that releases a returned byte string.
    void* release = nullptr;
};

class ClibState {
public:
    ClibState() = default;
    ClibState(const ClibState&) = delete;
    ClibState& operator=(const ClibState&) = delete;
    // The runtime is gone: its libraries are handed back to the loader.
    ~ClibState();

    // A new id of the kind ("lib", "fn"), from one counter for both.
    std::string alloc_id(std::string_view kind);

    void add_library(std::string id, void* handle);
    // The open library of that id, or "CLibrary is closed" or "CLibrary is
    // invalid".
    Result<ClibLibrary*> open_library(std::string_view id);
    // The library of that id, closed or not; nullptr when there is none.
    ClibLibrary* find_library(std::string_view id);

    void add_function(std::string id, ClibFunctionState function);
    const ClibFunctionState* find_function(std::string_view id) const;

private:
    absl::flat_hash_map<std::string, ClibLibrary> m_libraries;
    absl::flat_hash_map<std::string, ClibFunctionState> m_functions;
    uint64_t m_last_id = 0;
};

// The address of a symbol, or "Could not bind C symbol '{}': {}".
Result<void*> lookup_symbol(void* handle, std::string_view name);
// A release function the library has, as the process binds its name.
Result<void*> lookup_release(void* handle, std::string_view name);
// Whether the library has the symbol.
bool find_symbol(void* handle, std::string_view name);
// What the loader says went wrong last.
std::string dl_error_message();

} // namespace tevo::stdlib::clib
