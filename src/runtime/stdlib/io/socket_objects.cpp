/*
 * Builds the script-side object for a socket and reads the socket's id back out of it. The id goes
 * in twice, as the first field and as the state Dict's `id` entry, and socket_id_from_value reads
 * the second. The lease goes into native_resource, which SocketRegistry::find compares with the
 * entry's own lease, so an id by itself opens nothing.
 */
#include "runtime/stdlib/io/socket_objects.h"

#include "runtime/object/object.h"
#include "runtime/stdlib/sdk/sdk.h"

namespace tevo::stdlib::io {

namespace {

const NativeClassShape& shape_of(SocketClass klass) {
    // Indexed by the enum's value, so the order must follow SocketClass: unix_server is 3 and
    // picks "UnixServer".
    static const NativeClassShape kShapes[] = {
        NativeClassShape("TCPServer"),  NativeClassShape("TCPSocket"),
        NativeClassShape("UDPSocket"),  NativeClassShape("UnixServer"),
        NativeClassShape("UnixSocket"),
    };
    return kShapes[static_cast<size_t>(klass)];
}

} // namespace

std::string_view socket_class_name(SocketClass klass) {
    return shape_of(klass).name().view();
}

std::optional<SocketClass> socket_class_named(std::string_view class_name) {
    for (auto klass : {SocketClass::tcp_server, SocketClass::tcp_socket, SocketClass::udp_socket,
                       SocketClass::unix_server, SocketClass::unix_socket})
        if (socket_class_name(klass) == class_name)
            return klass;
    return std::nullopt;
}

const SocketFieldNames& socket_field_names() {
    static const SocketFieldNames names;
    return names;
}

Value socket_object(NativeRuntime& runtime, SocketClass klass, std::string id,
                    Ref<HeapObject> lease, NativeFieldTable fields) {
    // Copies the id, because the state entry below moves it away.
    fields.insert(fields.begin(), {socket_field_names().id, Value::string(id)});
    auto* state = new DictBuffer();
    state->entries.emplace("id", Value::string(std::move(id)));
    Value object =
        make_native_object(shape_of(klass), std::move(fields), make_dict(Kind::Dict, state));
    auto& record = *object.as<ObjectValue>();
    if (lease) {
        record.native_resource = std::move(lease);
        runtime.track_new_handle(record);
    }
    return object;
}

std::string socket_id_from_value(const Value& state) {
    const Value& table = through_cells(state);
    if (!table.is(Kind::Dict))
        return {};
    const auto& entries = dict_buffer(table).entries;
    auto found = entries.find("id");
    // An `id` that is not a string is rendered to text, and the registry then looks that text up
    // like another id.
    return found == entries.end() ? std::string() : found->second.render();
}

} // namespace tevo::stdlib::io
