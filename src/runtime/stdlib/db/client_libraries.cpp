#include "runtime/stdlib/db/client_libraries.h"

#include "runtime/platform/shared_library.h"

#include <dlfcn.h>
#include <fmt/format.h>

namespace tevo::stdlib::db {

namespace {

// A table of one library's functions, or the reason it could not be had.
template <typename Api>
struct Loaded {
    Api api;
    std::string error;
};

template <typename Function>
bool find(void* library, const char* name, Function& function, std::string& error) {
    function = reinterpret_cast<Function>(dlsym(library, name));
    if (!function && error.empty())
        error = fmt::format("the client library has no function {}", name);
    return function != nullptr;
}

#define TEVO_FIND_CLIENT_FUNCTION(name) find(library, #name, loaded.api.name, loaded.error);

Loaded<PqApi> load_pq() {
    Loaded<PqApi> loaded;
    void* library = platform::open_shared_library("libpq.so.5", loaded.error);
    if (library) {
        TEVO_PQ_FUNCTIONS(TEVO_FIND_CLIENT_FUNCTION)
    }
    return loaded;
}

Loaded<MysqlApi> load_mysql() {
    Loaded<MysqlApi> loaded;
    void* library = platform::open_shared_library("libmariadb.so.3", loaded.error);
    if (library) {
        TEVO_MYSQL_FUNCTIONS(TEVO_FIND_CLIENT_FUNCTION)
    }
    // The library's own set-up is not safe to run from two threads at
    // once: it runs here, inside the one-time initialisation.
    if (loaded.error.empty() && loaded.api.mysql_server_init(0, nullptr, nullptr) != 0)
        loaded.error = "the MariaDB client library failed to initialise";
    return loaded;
}

#undef TEVO_FIND_CLIENT_FUNCTION

} // namespace

const PqApi* pq_api(std::string& error) {
    static const Loaded<PqApi> loaded = load_pq();
    error = loaded.error;
    return loaded.error.empty() ? &loaded.api : nullptr;
}

const MysqlApi* mysql_api(std::string& error) {
    static const Loaded<MysqlApi> loaded = load_mysql();
    error = loaded.error;
    return loaded.error.empty() ? &loaded.api : nullptr;
}

} // namespace tevo::stdlib::db
