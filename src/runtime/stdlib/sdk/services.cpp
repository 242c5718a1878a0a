/*
 * Holds the one table of services that modules offer each other and fills it from their import
 * path rows. `install_services` gathers the rows' offers, lets each slot be filled once, and
 * publishes the result for `services()` to hand out.
 */
#include "runtime/stdlib/sdk/services.h"

#include "runtime/modules/module_runtime.h"
#include "runtime/stdlib/sdk/module.h"

#include <fmt/format.h>

namespace tevo::stdlib {

namespace {

Services installed;

// Takes one provider's table into the slot; false when the slot is taken.
template <typename Service>
bool take(const Service*& slot, const Service* offered) {
    // A row usually fills only some members, so a missing offer counts as success and leaves the
    // slot alone.
    if (!offered)
        return true;
    // Even the same table offered a second time is a clash, so a module names its service on one
    // row only.
    if (slot)
        return false;
    slot = offered;
    return true;
}

// Every member of Services, each taken by itself.
static_assert(sizeof(Services) == 5 * sizeof(void*), "a new service is taken in take_all too");
bool take_all(Services& into, const Services& offered) {
    return take(into.time, offered.time) && take(into.json, offered.json) &&
           take(into.certificates, offered.certificates) &&
           take(into.value_transfer, offered.value_transfer) &&
           take(into.database, offered.database);
}

} // namespace

const Services& services() {
    return installed;
}

TevoCoreError service_missing(std::string_view module) {
    return module_not_found(module);
}

std::optional<std::string> install_services(std::span<const std::span<const ImportPath>> modules) {
    // Gathered aside, so that a clash returns with `installed` untouched, although `take_all` may
    // have filled some slots before it stopped.
    Services gathered;
    for (std::span<const ImportPath> module : modules)
        for (const ImportPath& path : module)
            if (path.provides && !take_all(gathered, *path.provides))
                return fmt::format("{} provides a service another module provides", path.path);
    installed = gathered;
    return std::nullopt;
}

} // namespace tevo::stdlib
