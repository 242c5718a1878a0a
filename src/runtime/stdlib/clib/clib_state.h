#pragma once

// The C libraries a runtime has loaded and the functions bound in them,
// by text id ("lib-1", "fn-2"). The objects scripts hold carry the id and
// the entry's lease: an entry goes when the last object holding its lease
// goes, and a library, closed or not, only once no function bound in it is
// left, so that nothing callable points into unloaded code.

#include "runtime/stdlib/clib/descriptors.h"
#include "runtime/value/heap.h"

#include <absl/container/flat_hash_map.h>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace tevo::stdlib::clib {

class ClibLease;

struct ClibLibrary {
    void* handle = nullptr;
    bool closed = false;
    // Shared by the library's objects and by every function bound in it.
    ClibLease* lease = nullptr;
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
    // The function that releases a returned byte string.
    void* release = nullptr;
    const ClibLease* lease = nullptr;
};

class ClibState : public std::enable_shared_from_this<ClibState> {
public:
    ClibState() = default;
    ClibState(const ClibState&) = delete;
    ClibState& operator=(const ClibState&) = delete;
    // The runtime is gone: its libraries are handed back to the loader.
    ~ClibState();

    // A new id of the kind ("lib", "fn"), from one counter for both.
    std::string alloc_id(std::string_view kind);

    // Stores the entries and gives the lease their objects hold; a
    // function's lease keeps its library's entry.
    Ref<ClibLease> add_library(std::string id, void* handle);
    Ref<ClibLease> add_function(std::string id, ClibFunctionState function);

    // The open library of that id, or "CLibrary is closed" or "CLibrary is
    // invalid".
    Result<ClibLibrary*> open_library(std::string_view id);
    // The library of that id, closed or not; nullptr when there is none.
    ClibLibrary* find_library(std::string_view id);
    const ClibFunctionState* find_function(std::string_view id) const;

    // The last holder of `lease` is gone: so is its entry.
    void release(const ClibLease& lease);

private:
    absl::flat_hash_map<std::string, ClibLibrary> m_libraries;
    absl::flat_hash_map<std::string, ClibFunctionState> m_functions;
    uint64_t m_last_id = 0;
};

class ClibLease final : public HeapObject {
public:
    ClibLease(std::weak_ptr<ClibState> state, std::string id, Ref<ClibLease> library = {})
        : m_state(std::move(state)), m_id(std::move(id)), m_library(std::move(library)) {}
    const std::string& id() const { return m_id; }

protected:
    void drop_payload() override;

private:
    std::weak_ptr<ClibState> m_state;
    std::string m_id;
    // A function's library, let go of after the function's own entry.
    Ref<ClibLease> m_library;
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
