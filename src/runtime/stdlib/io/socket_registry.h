#pragma once

// The open sockets of one run of a runtime, by text id ("tcp-sock-3").
// Every socket object carries its id (in its state) and its socket's lease:
// the handle that all objects reaching one socket share. When the last of
// them goes, the socket is closed as `close` closes it. Replacing the
// registry at the start of a run closes every socket of the run before.

#include "runtime/platform/file_io.h"
#include "runtime/stdlib/io/socket_streams.h"
#include "runtime/value/heap.h"

#include <absl/container/flat_hash_map.h>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <sys/types.h>

namespace tevo {
struct ObjectValue;
} // namespace tevo

namespace tevo::stdlib {
class NativeRuntime;
}

namespace tevo::stdlib::io {

// The five socket classes; each reaches only sockets of its own kind.
enum class SocketClass : uint8_t { tcp_server, tcp_socket, udp_socket, unix_server, unix_socket };

// The file a Unix server bound. Removed when the server closes, but only
// while it is still that socket (same device and inode): whatever took its
// place since stays.
class UnixSocketFile {
public:
    UnixSocketFile(std::string path, dev_t device, ino_t inode)
        : m_path(std::move(path)), m_device(device), m_inode(inode) {}
    UnixSocketFile(UnixSocketFile&& other) noexcept;
    UnixSocketFile& operator=(UnixSocketFile&&) = delete;
    ~UnixSocketFile();

    // The path as the script gave it; a relative one is taken from the
    // current directory whenever it is used.
    const std::string& path() const { return m_path; }

private:
    std::string m_path;
    dev_t m_device;
    ino_t m_inode;
    bool m_owned = true;
};

class SocketLease;

struct SocketEntry {
    SocketClass kind;
    platform::FileDescriptor fd;
    // Unix servers only. Declared after the descriptor, so that it goes
    // first: the file is removed before the listener closes.
    std::optional<UnixSocketFile> file;
    // Stream sockets only.
    StreamBuffer lines;
    // The lease of the objects that reach this socket; it outlives the
    // entry, never the other way round (its release closes the entry).
    const SocketLease* lease = nullptr;

    ~SocketEntry();
};

class SocketRegistry : public std::enable_shared_from_this<SocketRegistry> {
public:
    // A new run starts with no socket open and ids counted from 1 again.
    static constexpr bool kPerRun = true;

    // Stores an open socket under a new id and returns the lease that its
    // objects hold.
    Ref<SocketLease> add(SocketClass kind, platform::FileDescriptor fd,
                         std::optional<UnixSocketFile> file = {});

    // The open socket of that id and kind, when `object` holds its lease.
    SocketEntry* find(std::string_view id, SocketClass kind, const ObjectValue* object);

    // Closes the socket: false when there is none of that id and kind.
    bool close(std::string_view id, SocketClass kind, const ObjectValue* object);

    // The last object holding `lease` is gone.
    void release(const SocketLease& lease);

private:
    absl::flat_hash_map<std::string, std::unique_ptr<SocketEntry>> m_entries;
    uint64_t m_last_id = 0;
};

class SocketLease final : public HeapObject {
public:
    SocketLease(std::weak_ptr<SocketRegistry> registry, std::string id)
        : m_registry(std::move(registry)), m_id(std::move(id)) {}
    const std::string& id() const { return m_id; }

protected:
    void drop_payload() override;

private:
    std::weak_ptr<SocketRegistry> m_registry;
    std::string m_id;
};

// The runtime's registry, made at first use.
SocketRegistry& socket_registry(NativeRuntime& runtime);
// The runtime's registry, or nullptr while this run has opened nothing.
SocketRegistry* existing_socket_registry(NativeRuntime& runtime);

} // namespace tevo::stdlib::io
