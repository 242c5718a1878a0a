#include "runtime/stdlib/net_dns/dns_library.h"

#include "common/ascii.h"
#include "runtime/stdlib/net_dns/dns_operations.h"
#include "runtime/stdlib/net_dns/resolver_config.h"
#include "runtime/stdlib/sdk/sdk.h"

#include <fmt/format.h>

namespace tevo::stdlib::net_dns {

namespace {

// Every operation takes its subject and at most one option.
Result<void> expect_arity(std::string_view label, size_t count, size_t maximum) {
    return expect_count_worded(count, 1, maximum, [&] {
        std::string counts = maximum == 1 ? std::string("1") : fmt::format("{} or {}", 1, maximum);
        return dns_error(fmt::format("{} expects {} arguments", label, counts)).message();
    });
}

// "net" is checked on every call that would reach the network, not only
// at import: a denial can come into force after the module was imported.
Result<void> require_network(NativeRuntime& runtime, std::string_view operation) {
    if (runtime.is_denied(Capability::net))
        return dns_error(fmt::format("std/net/dns {} is denied by runtime policy", operation));
    return {};
}

// The resolver of one lookup or reverse call: the system's configuration,
// read anew, so that nothing passes from one call to the next.
ResolverConfig resolver() {
    return read_resolver_config();
}

Result<Value> lookup(NativeRuntime& runtime, const Positional& arguments) {
    TRY(expect_arity("lookup()", arguments.size(), 2));
    std::string name = TRY(runtime.render_value(arguments[0]));
    RecordType type = RecordType::A;
    if (arguments.size() > 1) {
        std::string mnemonic = TRY(runtime.render_value(arguments[1]));
        mnemonic = ascii::uppered(mnemonic);
        std::optional<RecordType> named = record_type_named(mnemonic);
        if (!named)
            return dns_error(fmt::format("unsupported DNS record type '{}'", mnemonic));
        type = *named;
    }
    TRY(require_network(runtime, "lookup"));
    return lookup_records(resolver(), name, type);
}

Result<Value> addresses(NativeRuntime& runtime, const Positional& arguments) {
    TRY(expect_arity("addresses()", arguments.size(), 2));
    std::string host = TRY(runtime.render_value(arguments[0]));
    AddressFamily family = AddressFamily::any;
    if (arguments.size() > 1) {
        std::string text = TRY(runtime.render_value(arguments[1]));
        text = ascii::lowered(text);
        if (text == "ipv4")
            family = AddressFamily::ipv4;
        else if (text == "ipv6")
            family = AddressFamily::ipv6;
        else if (text != "any")
            return dns_error(fmt::format("unsupported address family '{}'", text));
    }
    TRY(require_network(runtime, "addresses"));
    return resolve_addresses(host, family);
}

Result<Value> reverse(NativeRuntime& runtime, const Positional& arguments) {
    TRY(expect_arity("reverse()", arguments.size(), 1));
    std::string address = TRY(runtime.render_value(arguments[0]));
    TRY(require_network(runtime, "reverse"));
    return reverse_names(resolver(), address);
}

using Operation = Result<Value> (*)(NativeRuntime&, const Positional&);

template <Operation operation, const char* announcement>
Result<Value> blocking(NativeCall& call) {
    TRY(call.runtime.warn_blocking_operation(announcement));
    return operation(call.runtime, call.positional());
}

// The work is done before the Task is made: it comes back settled, and a
// failure is the call's own.
template <Operation operation>
Result<Value> settled_task(NativeCall& call) {
    return call.runtime.task_resolved(TRY(operation(call.runtime, call.positional())));
}

constexpr char kLookupAnnouncement[] = "std/net/dns lookup";
constexpr char kAddressesAnnouncement[] = "std/net/dns addresses";
constexpr char kReverseAnnouncement[] = "std/net/dns reverse";

} // namespace

// Each function is served under the module's own prefix, so that no other
// module's function of the same name is taken for it.
constexpr FunctionRow kFunctions[] = {
    {.name = "dns.lookup", .entry = blocking<lookup, kLookupAnnouncement>, .exported_as = "lookup"},
    {.name = "dns.lookup_async", .entry = settled_task<lookup>, .exported_as = "lookup_async"},
    {.name = "dns.addresses",
     .entry = blocking<addresses, kAddressesAnnouncement>,
     .exported_as = "addresses"},
    {.name = "dns.addresses_async",
     .entry = settled_task<addresses>,
     .exported_as = "addresses_async"},
    {.name = "dns.reverse",
     .entry = blocking<reverse, kReverseAnnouncement>,
     .exported_as = "reverse"},
    {.name = "dns.reverse_async", .entry = settled_task<reverse>, .exported_as = "reverse_async"},
};

constexpr ImportPath kPaths[] = {{.path = "std/net/dns",
                                  .functions = kFunctions,
                                  .capability = Capability::net,
                                  .hides_below = "std/net"}};

std::span<const ImportPath> import_paths() {
    return kPaths;
}

} // namespace tevo::stdlib::net_dns
