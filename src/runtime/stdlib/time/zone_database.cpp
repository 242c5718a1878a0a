#include "runtime/stdlib/time/zone_database.h"

#include "common/process_environment.h"

#include <absl/container/flat_hash_map.h>
#include <date/tz.h>
#include <fmt/format.h>

#include <exception>
#include <filesystem>
#include <fstream>
#include <vector>

namespace tevo::stdlib::time {

namespace {

// Where Debian's tzdata installs the database; the calendar library is
// built against the same folder.
constexpr std::string_view kZoneDirectory = "/usr/share/zoneinfo";

// The listed names and the library's rules for each; built once, then
// only read, from any thread.
struct ZoneTable {
    std::vector<std::string> names;
    absl::flat_hash_map<std::string_view, const date::time_zone*> rules;
};

// The Zone ("Z name ...") and Link ("L target name") names of tzdata.zi.
std::vector<std::string> listed_zone_names() {
    std::vector<std::string> names;
    std::ifstream file(fmt::format("{}/tzdata.zi", kZoneDirectory));
    for (std::string line; std::getline(file, line);) {
        std::string_view rest(line);
        size_t field = 0;
        if (rest.starts_with("Z "))
            field = 1;
        else if (rest.starts_with("L "))
            field = 2;
        else
            continue;
        for (size_t skipped = 0; skipped < field; ++skipped) {
            size_t blank = rest.find(' ');
            if (blank == std::string_view::npos) {
                rest = {};
                break;
            }
            rest.remove_prefix(blank + 1);
        }
        std::string_view name = rest.substr(0, rest.find(' '));
        if (!name.empty())
            names.emplace_back(name);
    }
    return names;
}

const date::time_zone* library_rules(std::string_view name) {
    try {
        return date::locate_zone(name);
    } catch (const std::exception&) {
        return nullptr;
    }
}

ZoneTable load_zone_table() {
    ZoneTable table;
    table.names = listed_zone_names();
    // The names are in place for good: views of them stay valid.
    table.rules.reserve(table.names.size());
    for (const std::string& name : table.names)
        if (const date::time_zone* rules = library_rules(name))
            table.rules.emplace(name, rules);
    return table;
}

const ZoneTable& zone_table() {
    static const ZoneTable table = load_zone_table();
    return table;
}

TevoCoreError unreadable(const NamedZone& zone) {
    return TevoCoreError::runtime(fmt::format("time zone data unavailable for '{}'", zone.name));
}

bool is_listed(std::string_view name) {
    return find_named_zone(name).has_value();
}

// What /etc/localtime leads to below a "zoneinfo" folder.
std::optional<std::string> zone_of_localtime_link() {
    std::error_code error;
    std::filesystem::path target = std::filesystem::read_symlink("/etc/localtime", error);
    if (error)
        return std::nullopt;
    std::string text = target.lexically_normal().string();
    constexpr std::string_view marker = "zoneinfo/";
    size_t at = text.rfind(marker);
    if (at == std::string::npos)
        return std::nullopt;
    return text.substr(at + marker.size());
}

std::optional<std::string> zone_of_timezone_file() {
    std::ifstream file("/etc/timezone");
    std::string line;
    if (!std::getline(file, line))
        return std::nullopt;
    size_t first = line.find_first_not_of(" \t\r");
    size_t last = line.find_last_not_of(" \t\r");
    if (first == std::string::npos)
        return std::nullopt;
    return line.substr(first, last - first + 1);
}

} // namespace

std::optional<NamedZone> find_named_zone(std::string_view name) {
    const ZoneTable& table = zone_table();
    auto found = table.rules.find(name);
    if (found == table.rules.end())
        return std::nullopt;
    return NamedZone{found->first, found->second};
}

Result<int32_t> zone_offset_at(const NamedZone& zone, CalendarSeconds utc) {
    try {
        date::sys_info info = zone.rules->get_info(date::sys_seconds{std::chrono::seconds{utc}});
        return static_cast<int32_t>(info.offset.count());
    } catch (const std::exception&) {
        return unreadable(zone);
    }
}

Result<LocalOffsets> zone_offsets_for_local(const NamedZone& zone, CalendarSeconds local) {
    try {
        date::local_info info = zone.rules->get_info(date::local_seconds{std::chrono::seconds{local}});
        LocalOffsets offsets;
        offsets.offsets[0] = static_cast<int32_t>(info.first.offset.count());
        offsets.offsets[1] = static_cast<int32_t>(info.second.offset.count());
        switch (info.result) {
        case date::local_info::unique: offsets.count = 1; break;
        case date::local_info::ambiguous: offsets.count = 2; break;
        default: offsets.count = 0; break;
        }
        return offsets;
    } catch (const std::exception&) {
        return unreadable(zone);
    }
}

std::string system_zone_name() {
    if (std::optional<std::string> variable = process_environment::get("TZ")) {
        std::string_view name(*variable);
        if (name.starts_with(':'))
            name.remove_prefix(1);
        if (is_listed(name))
            return std::string(name);
    }
    if (std::optional<std::string> name = zone_of_localtime_link(); name && is_listed(*name))
        return *name;
    if (std::optional<std::string> name = zone_of_timezone_file(); name && is_listed(*name))
        return *name;
    return "UTC";
}

} // namespace tevo::stdlib::time
