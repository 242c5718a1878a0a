#pragma once

// What one module does for others. A module never includes another
// module's header: a module that serves others offers a table of
// functions here, names it in the `provides` of one of its import path
// rows, and the registry installs every table once, before the first call
// of any entry. A consumer asks `services()` for the table; the table of
// a module that is not built in is missing, and `require_service` then
// fails as an import of that module would.
//
// Adding a service: a struct of function pointers below (with the import
// path of the module that serves it), a member of `Services` (taken in
// `take_all`, services.cpp), and the providing module's row naming a
// `Services` that fills that member.

#include "common/sql_identifiers.h"
#include "runtime/stdlib/sdk/native_runtime.h"

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace tevo::stdlib {

struct ImportPath;

// Time objects, from std/time.
struct TimeService {
    static constexpr std::string_view kModule = "std/time";
    // A Time at `epoch` (seconds since 1970) in UTC, stored as '+00:00'.
    Value (*utc_time)(double epoch);
};

// JSON text, from std/data/json.
struct JsonService {
    static constexpr std::string_view kModule = "std/data/json";
    // One JSON text as a value (objects as Dicts); failures are thrown
    // texts beginning "decode failed: ".
    Result<Value> (*decode)(std::string_view text);
};

// Certificates, from std/secure.
struct CertificateService {
    static constexpr std::string_view kModule = "std/secure";
    // The PEM text of a Certificate object's state table (its base value);
    // nothing when the table holds no certificate.
    std::optional<std::string> (*pem_of_state)(const Value& state);
};

// Values as bytes, from std/marshal: what one runtime dumps another loads.
struct ValueTransferService {
    static constexpr std::string_view kModule = "std/marshal";
    // The bytes of the value and of everything it reaches, or the thrown
    // "MarshallingException: std/marshal.dump failed: {}".
    Result<std::string> (*dump)(NativeRuntime& runtime, const Value& value);
    // The value graph of the bytes, or the thrown "UnmarshallingException:
    // std/marshal.load failed: {}". The bytes carry code, which runs.
    Result<Value> (*load)(NativeRuntime& runtime, std::string_view bytes);
};

// Databases, from std/db.
struct DatabaseService {
    static constexpr std::string_view kModule = "std/db";
    // How SQL built from names quotes them for the database behind `db`
    // (the standard quoting for any object that is no database handle).
    SqlIdentifierQuote (*identifier_quote)(NativeRuntime& runtime, const Value& db);
};

// Every service, each missing until a module provides it.
struct Services {
    const TimeService* time = nullptr;
    const JsonService* json = nullptr;
    const CertificateService* certificates = nullptr;
    const ValueTransferService* value_transfer = nullptr;
    const DatabaseService* database = nullptr;
};

// The services the registry installed.
const Services& services();

// The provider of a service, or "module '{path}' not found" (the error
// of an import of its module) when no module provides it.
TevoCoreError service_missing(std::string_view module);

template <typename Service>
Result<const Service*> require_service(const Service* provided) {
    if (!provided)
        return service_missing(Service::kModule);
    return provided;
}

// Installs the services the modules' rows provide; the text of the clash
// when two modules provide one service. Only the registry calls this,
// once, before any module's entry runs.
std::optional<std::string> install_services(std::span<const std::span<const ImportPath>> modules);

} // namespace tevo::stdlib
