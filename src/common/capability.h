#pragma once

// The capabilities a runtime policy can deny. Guards and module rows name
// them by enumerator, so a misspelt one fails to compile rather than never
// denying; scripts and the command line name them by text, which is read
// here.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace tevo {

// In the order of the system table. `perl` and `js` name facilities this
// system does not have.
enum class Capability : uint8_t { fs, net, perl, js, proc, db, clib, gui, worker };

struct CapabilityName {
    Capability capability;
    std::string_view name;
};

// Every capability with its name, in enumerator order.
inline constexpr CapabilityName kCapabilities[] = {
    {Capability::fs, "fs"},     {Capability::net, "net"},   {Capability::perl, "perl"},
    {Capability::js, "js"},     {Capability::proc, "proc"}, {Capability::db, "db"},
    {Capability::clib, "clib"}, {Capability::gui, "gui"},   {Capability::worker, "worker"},
};

static_assert([] {
    for (size_t i = 0; i < std::size(kCapabilities); ++i)
        if (static_cast<size_t>(kCapabilities[i].capability) != i)
            return false;
    return std::size(kCapabilities) == static_cast<size_t>(Capability::worker) + 1;
}());

constexpr std::string_view capability_name(Capability capability) {
    return kCapabilities[static_cast<size_t>(capability)].name;
}

// The capability of that exact name (case counts), if there is one.
constexpr std::optional<Capability> capability_named(std::string_view name) {
    for (const auto& [capability, listed] : kCapabilities)
        if (listed == name)
            return capability;
    return std::nullopt;
}

// The capability a "deny_{name}" property or named argument denies, if it
// names one.
constexpr std::optional<Capability> capability_denied_by(std::string_view property) {
    constexpr std::string_view prefix = "deny_";
    if (!property.starts_with(prefix))
        return std::nullopt;
    return capability_named(property.substr(prefix.size()));
}

} // namespace tevo
