/*
 * Keeps the tables of loaded libraries and bound functions, and ties each entry's life to a
 * reference-counted lease. Adding an entry makes its lease; when the lease's last holder goes,
 * drop_payload calls release, which removes the entry and, for a library, closes its handle. A
 * function's lease holds its library's lease, so the code stays loaded while the function can be
 * called. The symbol lookups work on bare handles and touch neither table.
 */
#include "runtime/stdlib/clib/clib_state.h"

#include "runtime/platform/paths.h"

#include <dlfcn.h>
#include <fmt/format.h>

namespace tevo::stdlib::clib {

namespace {

absl::string_view key(std::string_view id) {
    return {id.data(), id.size()};
}

// dlsym of a name; a name with a NUL byte names no symbol.
void* symbol_address(void* handle, std::string_view name) {
    ::dlerror();
    // c_str() would end at the NUL and look up a shorter, different name.
    if (name.find('\0') != std::string_view::npos)
        return nullptr;
    return ::dlsym(handle, std::string(name).c_str());
}

} // namespace

// Leases may outlive this object; their weak pointer no longer locks by then, so no handle is
// closed twice.
ClibState::~ClibState() {
    for (auto& [id, library] : m_libraries)
        ::dlclose(library.handle);
}

std::string ClibState::alloc_id(std::string_view kind) {
    // The counter stops at its maximum instead of wrapping, after which ids repeat and new entries
    // replace old ones.
    if (m_last_id != UINT64_MAX)
        ++m_last_id;
    return fmt::format("{}-{}", kind, m_last_id);
}

Ref<ClibLease> ClibState::add_library(std::string id, void* handle) {
    auto lease = Ref<ClibLease>::make(weak_from_this(), id);
    auto [place, inserted] = m_libraries.try_emplace(std::move(id));
    // A repeated id takes over the slot, so the handle it held is closed first.
    if (!inserted)
        ::dlclose(place->second.handle);
    place->second = ClibLibrary{handle, false, lease.get()};
    return lease;
}

Ref<ClibLease> ClibState::add_function(std::string id, ClibFunctionState function) {
    ClibLibrary* library = find_library(function.library_id);
    auto lease = Ref<ClibLease>::make(weak_from_this(), id,
                                      Ref<ClibLease>::retained(library ? library->lease : nullptr));
    // A bare pointer, since a counted one would keep the lease alive forever; release compares it
    // for identity.
    function.lease = lease.get();
    m_functions.insert_or_assign(std::move(id), std::move(function));
    return lease;
}

Result<ClibLibrary*> ClibState::open_library(std::string_view id) {
    ClibLibrary* library = find_library(id);
    if (!library)
        return TevoCoreError::runtime("CLibrary is invalid");
    if (library->closed)
        return TevoCoreError::runtime("CLibrary is closed");
    return library;
}

// The pointer leads into the hash map and is good only until a library is added or removed.
ClibLibrary* ClibState::find_library(std::string_view id) {
    auto found = m_libraries.find(key(id));
    return found == m_libraries.end() ? nullptr : &found->second;
}

const ClibFunctionState* ClibState::find_function(std::string_view id) const {
    auto found = m_functions.find(key(id));
    return found == m_functions.end() ? nullptr : &found->second;
}

void ClibState::release(const ClibLease& lease) {
    // An entry that took the id over, once the counter stood still, keeps
    // its place.
    if (auto found = m_functions.find(lease.id()); found != m_functions.end()) {
        if (found->second.lease == &lease)
            m_functions.erase(found);
        return;
    }
    auto found = m_libraries.find(lease.id());
    if (found == m_libraries.end() || found->second.lease != &lease)
        return;
    // Copied out first, because erasing the entry invalidates `found`.
    void* handle = found->second.handle;
    m_libraries.erase(found);
    ::dlclose(handle);
}

void ClibLease::drop_payload() {
    if (std::shared_ptr<ClibState> state = m_state.lock())
        state->release(*this);
    // The library's lease goes last: dropping it may unload the code that the function's entry
    // pointed to.
    m_state.reset();
    m_library = {};
}

Result<void*> lookup_symbol(void* handle, std::string_view name) {
    if (void* address = symbol_address(handle, name))
        return address;
    return TevoCoreError::runtime(
        fmt::format("Could not bind C symbol '{}': {}", name, dl_error_message()));
}

Result<void*> lookup_release(void* handle, std::string_view name) {
    // Looked up first so that a name the library lacks fails, even if the process defines it.
    void* own = TRY(lookup_symbol(handle, name));
    // Bound as the process binds the name where the process defines it,
    // as the library's own calls are: the allocator the process runs on
    // may have taken malloc and free over from the C library.
    void* bound = symbol_address(RTLD_DEFAULT, name);
    return bound ? bound : own;
}

bool find_symbol(void* handle, std::string_view name) {
    return symbol_address(handle, name) != nullptr;
}

std::string dl_error_message() {
    // dlerror clears the message as it hands it over, so a second call in a row finds none.
    const char* message = ::dlerror();
    if (!message)
        return "unknown dynamic loader error";
    return platform::display_path(message);
}

} // namespace tevo::stdlib::clib
