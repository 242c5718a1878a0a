/*
 * Owns the open sockets in a map from id to entry and ties each entry's life to the lease its
 * objects share. add stores an entry and hands out the lease; find gives the entry back when id,
 * kind and lease agree. close and release both move the entry out of the map and let its
 * destructor end the connection. The lease points back weakly, so it does not keep the registry
 * alive.
 */
#include "runtime/stdlib/io/socket_registry.h"

#include "runtime/object/object.h"
#include "runtime/stdlib/sdk/native_runtime.h"

#include <fmt/format.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tevo::stdlib::io {

namespace {

std::string_view kind_word(SocketClass kind) {
    switch (kind) {
    case SocketClass::tcp_server: return "tcp-server";
    case SocketClass::tcp_socket: return "tcp-sock";
    case SocketClass::udp_socket: return "udp-sock";
    case SocketClass::unix_server: return "unix-server";
    case SocketClass::unix_socket: return "unix-sock";
    }
    return "sock";
}

bool is_stream(SocketClass kind) {
    return kind == SocketClass::tcp_socket || kind == SocketClass::unix_socket;
}

} // namespace

// The source gives up ownership, so when it is destroyed the file stays. Without that, the emptied
// parameter of add would still count as an owner.
UnixSocketFile::UnixSocketFile(UnixSocketFile&& other) noexcept
    : m_path(std::move(other.m_path)), m_device(other.m_device), m_inode(other.m_inode),
      m_owned(std::exchange(other.m_owned, false)) {}

UnixSocketFile::~UnixSocketFile() {
    // lstat looks at the path itself: a symbolic link put there is not a socket, so it stays even
    // when it leads to one.
    struct stat status {};
    if (m_owned && ::lstat(m_path.c_str(), &status) == 0 && S_ISSOCK(status.st_mode) &&
        status.st_dev == m_device && status.st_ino == m_inode)
        ::unlink(m_path.c_str());
}

SocketEntry::~SocketEntry() {
    // Runs before the members are destroyed, so the descriptor is still open. Shutting down ends
    // the connection itself, even where a duplicate of the descriptor exists elsewhere.
    if (is_stream(kind) && fd.is_open())
        ::shutdown(fd.get(), SHUT_RDWR);
}

Ref<SocketLease> SocketRegistry::add(SocketClass kind, platform::FileDescriptor fd,
                                     std::optional<UnixSocketFile> file) {
    // One counter serves all kinds: a first server gets "tcp-server-1" and the next socket
    // "tcp-sock-2". At the maximum it stays put instead of wrapping to 0.
    if (m_last_id != UINT64_MAX)
        ++m_last_id;
    std::string id = fmt::format("{}-{}", kind_word(kind), m_last_id);
    // The lease takes a copy of the id, since the map key consumes the original below.
    // weak_from_this needs the registry to be owned by a shared_ptr.
    auto lease = Ref<SocketLease>::make(weak_from_this(), id);
    auto entry = std::make_unique<SocketEntry>();
    entry->kind = kind;
    entry->fd = std::move(fd);
    if (file)
        entry->file.emplace(std::move(*file));
    // A plain pointer on purpose: a counted reference here would keep the lease alive, and its
    // release could then never close the entry.
    entry->lease = lease.get();
    m_entries.insert_or_assign(std::move(id), std::move(entry));
    return lease;
}

SocketEntry* SocketRegistry::find(std::string_view id, SocketClass kind,
                                  const ObjectValue* object) {
    auto found = m_entries.find(absl::string_view(id.data(), id.size()));
    if (found == m_entries.end() || found->second->kind != kind)
        return nullptr;
    SocketEntry* entry = found->second.get();
    // Only the objects made for this socket hold its lease: an object of an
    // earlier run carrying an id this run gave again, or a script's own
    // object with a Dict naming the id, reach nothing.
    if (!object || object->native_resource.get() != entry->lease)
        return nullptr;
    return entry;
}

bool SocketRegistry::close(std::string_view id, SocketClass kind, const ObjectValue* object) {
    if (!find(id, kind, object))
        return false;
    // Taken out before it is destroyed: nothing can reach a socket that is
    // being closed.
    auto found = m_entries.find(absl::string_view(id.data(), id.size()));
    std::unique_ptr<SocketEntry> entry = std::move(found->second);
    m_entries.erase(found);
    return true;
}

void SocketRegistry::release(const SocketLease& lease) {
    auto found = m_entries.find(lease.id());
    // After close the id is gone, and an id given again belongs to another lease; in both cases
    // there is nothing left for this lease to close.
    if (found == m_entries.end() || found->second->lease != &lease)
        return;
    std::unique_ptr<SocketEntry> entry = std::move(found->second);
    m_entries.erase(found);
}

void SocketLease::drop_payload() {
    // The lock fails once the registry is gone, and its entries were destroyed with it.
    if (std::shared_ptr<SocketRegistry> registry = m_registry.lock())
        registry->release(*this);
}

SocketRegistry& socket_registry(NativeRuntime& runtime) {
    return runtime.library_states().get<SocketRegistry>();
}

SocketRegistry* existing_socket_registry(NativeRuntime& runtime) {
    return runtime.library_states().find<SocketRegistry>();
}

} // namespace tevo::stdlib::io
