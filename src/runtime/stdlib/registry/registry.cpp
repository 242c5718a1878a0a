// The registry: every native module, by its rows. Adding a module means
// including its header and listing its import paths below.

#include "runtime/stdlib/registry/registry.h"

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

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace tevo::stdlib {

namespace {

// A local static is built on the first call, so the list is ready even when another file's static
// initialiser adds a module before main. The reference lets add_described_module append to the
// same vector that described_modules lends out.
std::vector<std::span<const ImportPath>>& modules() {
    // Each element is a span, a pointer and a length, so the rows stay with their module and must
    // outlive the list. The 28 modules here keep this order, and added ones follow them.
    static std::vector<std::span<const ImportPath>> modules = {
        internals::import_paths(), eval::import_paths(),          task::import_paths(),
        string::import_paths(),    string_encode::import_paths(), base64::import_paths(),
        math::import_paths(),      bignum::import_paths(),        json::import_paths(),
        yaml::import_paths(),      time::import_paths(),          io::import_paths(),
        proc::import_paths(),      clib::import_paths(),          marshal::import_paths(),
        worker::import_paths(),    csv::import_paths(),           xml::import_paths(),
        db::import_paths(),        archive::import_paths(),       secure::import_paths(),
        digest::import_paths(),    net_http::import_paths(),      net_smtp::import_paths(),
        net_url::import_paths(),   net_dns::import_paths(),       gui::import_paths(),
        tui::import_paths(),
    };
    return modules;
}

// Set by described_modules and not cleared again, so the list stays closed to additions from the
// first read on.
std::atomic<bool> modules_read = false;

// The array has static storage, so the span that hidden_paths returns stays valid.
constexpr HiddenPath kHiddenPaths[] = {{.path = "javascript", .capability = Capability::js}};

} // namespace

std::span<const std::span<const ImportPath>> described_modules() {
    // The flag goes up before the span is handed out: the span points into the vector's buffer,
    // which a later push_back could reallocate, leaving the span dangling.
    modules_read = true;
    return modules();
}

std::span<const HiddenPath> hidden_paths() {
    return kHiddenPaths;
}

void add_described_module(std::span<const ImportPath> module) {
    // This must come before the push_back, while no caller holds a span. A module added in time
    // becomes the 29th, and described_modules then gives 29 elements.
    if (modules_read) {
        std::fputs("native modules are added before the first runtime needs them\n", stderr);
        std::abort();
    }
    modules().push_back(module);
}

} // namespace tevo::stdlib
