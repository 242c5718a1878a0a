// The registry: the 30 native import paths and the library behind each.
// Adding a library means giving its descriptor on its line below.

#include "runtime/stdlib/registry.h"
#include "runtime/stdlib/module_index.h"

#include "runtime/stdlib/archive/archive_library.h"
#include "runtime/stdlib/base64/base64_library.h"
#include "runtime/stdlib/bignum/bignum_library.h"
#include "runtime/stdlib/clib/clib_library.h"
#include "runtime/stdlib/csv/csv_library.h"
#include "runtime/stdlib/db/db_library.h"
#include "runtime/stdlib/digest/digest_library.h"
#include "runtime/stdlib/eval/eval.h"
#include "runtime/stdlib/gui/gui_library.h"
#include "runtime/stdlib/internals/internals.h"
#include "runtime/stdlib/io/io_library.h"
#include "runtime/stdlib/json/json_library.h"
#include "runtime/stdlib/marshal/marshal_library.h"
#include "runtime/stdlib/math/math_library.h"
#include "runtime/stdlib/net_dns/dns_library.h"
#include "runtime/stdlib/net_http/http_library.h"
#include "runtime/stdlib/net_smtp/smtp_library.h"
#include "runtime/stdlib/net_url/url_library.h"
#include "runtime/stdlib/proc/proc_library.h"
#include "runtime/stdlib/secure/secure_library.h"
#include "runtime/stdlib/string/string_library.h"
#include "runtime/stdlib/string_encode/string_encode_library.h"
#include "runtime/stdlib/task/task_library.h"
#include "runtime/stdlib/time/time_library.h"
#include "runtime/stdlib/tui/tui_library.h"
#include "runtime/stdlib/worker/worker_library.h"
#include "runtime/stdlib/xml/xml_library.h"
#include "runtime/stdlib/yaml/yaml_library.h"
#include "runtime/value/records.h"

namespace tevo::stdlib {

namespace {

// One row of kPaths. Several rows may name the same library: std/digest/md5 and std/digest/sha
// both lead to LibraryId::digest, so an id alone does not tell which path was imported.
struct PathRow {
    // A view that owns nothing; the rows below fill it from string literals, which last as long as
    // the process.
    std::string_view path;
    LibraryId library;
};

// Every comparison checks the length first, so a miss costs little; the
// loader caches what it finds.
constexpr PathRow kPaths[] = {
    {"std/internals", LibraryId::internals},
    {"std/eval", LibraryId::eval},
    {"std/task", LibraryId::task},
    {"std/string", LibraryId::string},
    {"std/string/encode", LibraryId::string_encode},
    {"std/string/base64", LibraryId::base64},
    {"std/math", LibraryId::math},
    {"std/math/bignum", LibraryId::bignum},
    {"std/data/json", LibraryId::json},
    {"std/data/yaml", LibraryId::yaml},
    {"std/time", LibraryId::time},
    {"std/io", LibraryId::io},
    {"std/io/socks", LibraryId::io},
    {"std/proc", LibraryId::proc},
    {"std/clib", LibraryId::clib},
    {"std/marshal", LibraryId::marshal},
    {"std/worker", LibraryId::worker},
    {"std/data/csv", LibraryId::csv},
    {"std/data/xml", LibraryId::xml},
    {"std/db", LibraryId::db},
    {"std/archive", LibraryId::archive},
    {"std/secure", LibraryId::secure},
    {"std/digest/md5", LibraryId::digest},
    {"std/digest/sha", LibraryId::digest},
    {"std/net/http", LibraryId::net_http},
    {"std/net/smtp", LibraryId::net_smtp},
    {"std/net/url", LibraryId::net_url},
    {"std/net/dns", LibraryId::net_dns},
    {"std/gui/objects", LibraryId::gui},
    {"std/tui", LibraryId::tui},
};

} // namespace

// Answers with a descriptor only for net_url, net_dns and gui, the libraries absent from
// described_modules(). For the others null means that their exports come from the module index.
// The switch has no default label, so a compiler that checks enum switches can point out a
// LibraryId added without a case.
const NativeLibrary* native_library(LibraryId id) {
    switch (id) {
    case LibraryId::internals: return nullptr; // described by rows
    case LibraryId::eval: return nullptr; // described by rows
    case LibraryId::task: return nullptr; // described by rows
    case LibraryId::string: return nullptr; // described by rows
    case LibraryId::string_encode: return nullptr; // described by rows
    case LibraryId::base64: return nullptr; // described by rows
    case LibraryId::math: return nullptr; // described by rows
    case LibraryId::bignum: return nullptr; // described by rows
    case LibraryId::json: return nullptr; // described by rows
    case LibraryId::yaml: return nullptr; // described by rows
    case LibraryId::time: return nullptr; // described by rows
    case LibraryId::io: return nullptr; // described by rows
    case LibraryId::proc: return nullptr; // described by rows
    case LibraryId::clib: return nullptr; // described by rows
    case LibraryId::marshal: return nullptr; // described by rows
    case LibraryId::worker: return nullptr; // described by rows
    case LibraryId::csv: return nullptr; // described by rows
    case LibraryId::xml: return nullptr; // described by rows
    case LibraryId::db: return nullptr; // described by rows
    case LibraryId::archive: return nullptr; // described by rows
    case LibraryId::secure: return nullptr; // described by rows
    case LibraryId::digest: return nullptr; // described by rows
    case LibraryId::net_http: return nullptr; // described by rows
    case LibraryId::net_smtp: return nullptr; // described by rows
    case LibraryId::net_url: return &net_url::library;
    case LibraryId::net_dns: return &net_dns::library;
    case LibraryId::gui: return &gui::library;
    case LibraryId::tui: return nullptr; // described by rows
    }
    // Reached only by a value that matches no enumerator, such as one cast from an integer; it
    // keeps control from running off the end of the function.
    return nullptr;
}

// ModuleIndex::get() calls this while it builds the index, so an import_paths() function listed
// here must not call ModuleIndex::get() in turn: that would re-enter the initialisation of its
// static.
std::span<const std::span<const ImportPath>> described_modules() {
    // Static because the returned span points into this array. The rows behind each inner span
    // must live as long: the index keeps pointers and references to them instead of copies.
    static const std::span<const ImportPath> modules[] = {
        internals::import_paths(),
        eval::import_paths(),
        json::import_paths(),
        yaml::import_paths(),
        csv::import_paths(),
        xml::import_paths(),
        db::import_paths(),
        archive::import_paths(),
        math::import_paths(),
        bignum::import_paths(),
        time::import_paths(),
        worker::import_paths(),
        io::import_paths(),
        proc::import_paths(),
        clib::import_paths(),
        net_smtp::import_paths(),
        secure::import_paths(),
        net_http::import_paths(),
        task::import_paths(),
        string::import_paths(),
        string_encode::import_paths(),
        base64::import_paths(),
        digest::import_paths(),
        marshal::import_paths(),
        tui::import_paths(),
    };
    return modules;
}

// Scans kPaths from the top. The paths there are distinct, so the order of rows does not affect
// the answer. No prefix counts as a match: std/digest gives nothing, although std/digest/md5 and
// std/digest/sha are listed.
std::optional<LibraryId> library_of_path(std::string_view path) {
    for (const PathRow& row : kPaths)
        if (row.path == path)
            return row.library;
    return std::nullopt;
}

// Tries the module index first and the library descriptors second, so rows win where a path has
// both. For std/net/url, when no row describes it, library_of_path gives net_url, native_library
// gives &net_url::library, and that library's exports function makes the table.
std::optional<ExportTable> load_runtime_supported_module(std::string_view path) {
    // The first call here also builds the whole index, and ends the process if the rows clash.
    if (const ImportPath* described = ModuleIndex::get().import_path(path))
        return exports_of(*described);
    std::optional<LibraryId> id = library_of_path(path);
    if (!id)
        return std::nullopt;
    const NativeLibrary* library = native_library(*id);
    // A known path still gives nothing when its library has no descriptor, or has one without an
    // exports function; calling through either null pointer would be undefined.
    if (!library || !library->exports)
        return std::nullopt;
    // The path goes along because a library can serve more than one, and the id does not say which
    // was asked for.
    return library->exports(path);
}

// Binds a native function in a table under a name that may differ from its native one. A call
// finds its route by the native name, so that is the name the function value is made from.
void export_function(ExportTable& table, std::string_view export_name,
                     std::string_view native_name) {
    // A second export under the same name replaces the first without an error, unlike rows, where
    // ModuleIndex::add refuses a name bound twice.
    table.insert_or_assign(std::string(export_name), make_native_function(native_name));
}

} // namespace tevo::stdlib
