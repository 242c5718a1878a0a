#include "runtime/stdlib/time/zone_database.h"

#include "common/process_environment.h"
#include "common/program_path.h"
#include "runtime/stdlib/time/zone_file_tail.h"
#include "runtime/stdlib/time/zone_rules_abi.h"

#include <absl/container/node_hash_map.h>
#include <dlfcn.h>
#include <filesystem>
#include <fmt/format.h>
#include <fstream>
#include <mutex>
#include <vector>

namespace tevo::stdlib::time {

struct ZoneRecord {
    // Null when the zone-rules module could not be loaded.
    const TevoZoneRules* rules = nullptr;
    // What the library does not read of the zone's file, read at the
    // zone's first use.
    mutable std::once_flag tail_read;
    mutable std::optional<ZoneFileTail> tail;
};

namespace {

// Where Debian's tzdata installs the database; the calendar library is
// built against the same folder.
constexpr std::string_view kZoneDirectory = "/usr/share/zoneinfo";
constexpr std::string_view kZoneRulesModuleName = "tevo-core-zones.so";
// No offset, of a footer's rule or of a table, reaches 25 hours.
constexpr CalendarSeconds kLongestOffset = 25 * 3600;

// The listed names and a record for each; built once, then only read (a
// record's tail under its once flag), from any thread.
struct ZoneTable {
    std::vector<std::string> names;
    absl::node_hash_map<std::string_view, ZoneRecord> records;
};

// The zone-rules module sits beside the program; a program of the build
// tree that lives elsewhere (a unit test) finds it where the build put it.
std::vector<std::string> zone_rules_module_paths() {
    std::vector<std::string> paths;
    std::error_code error;
    std::filesystem::path program = running_program_path(error);
    if (!error)
        paths.push_back((program.parent_path() / kZoneRulesModuleName).string());
    paths.emplace_back(TEVO_ZONE_RULES_MODULE);
    return paths;
}

const TevoZoneRulesApi* load_zone_rules() {
    for (const std::string& path : zone_rules_module_paths()) {
        // Local: the module's C++ runtime stays out of the program's symbol scope.
        void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!handle)
            continue;
        using Entry = const TevoZoneRulesApi* (*)();
        auto entry = reinterpret_cast<Entry>(dlsym(handle, kTevoZoneRulesEntry));
        const TevoZoneRulesApi* api = entry ? entry() : nullptr;
        if (api && api->version == kTevoZoneRulesApiVersion)
            return api;
        dlclose(handle);
    }
    return nullptr;
}

const TevoZoneRulesApi* zone_rules() {
    static const TevoZoneRulesApi* const api = load_zone_rules();
    return api;
}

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

ZoneTable load_zone_table() {
    ZoneTable table;
    table.names = listed_zone_names();
    const TevoZoneRulesApi* api = zone_rules();
    // The names are in place for good: views of them stay valid. Without the
    // module every listed name stays known and reading its rules fails.
    table.records.reserve(table.names.size());
    for (const std::string& name : table.names) {
        if (!api) {
            table.records.try_emplace(name);
        } else if (const TevoZoneRules* rules = api->locate(name.data(), name.size())) {
            table.records.try_emplace(name).first->second.rules = rules;
        }
    }
    return table;
}

const ZoneTable& zone_table() {
    static const ZoneTable table = load_zone_table();
    return table;
}

TevoCoreError unreadable(const NamedZone& zone) {
    return TevoCoreError::runtime(fmt::format("time zone data unavailable for '{}'", zone.name));
}

const std::optional<ZoneFileTail>& tail_of(const NamedZone& zone) {
    const ZoneRecord& record = *zone.record;
    std::call_once(record.tail_read, [&] {
        record.tail = read_zone_file_tail(fmt::format("{}/{}", kZoneDirectory, zone.name));
    });
    return record.tail;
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
    auto found = table.records.find(name);
    if (found == table.records.end())
        return std::nullopt;
    return NamedZone{found->first, &found->second};
}

Result<int32_t> zone_offset_at(const NamedZone& zone, CalendarSeconds utc) {
    const TevoZoneRules* rules = zone.record->rules;
    if (!rules)
        return unreadable(zone);
    if (const std::optional<ZoneFileTail>& tail = tail_of(zone);
        tail && utc > tail->last_transition)
        return tail->rule.period_at(utc).offset;
    int32_t offset = 0;
    if (!zone_rules()->offset_at(rules, utc, &offset))
        return unreadable(zone);
    return offset;
}

Result<LocalOffsets> zone_offsets_for_local(const NamedZone& zone, CalendarSeconds local) {
    const TevoZoneRules* rules = zone.record->rules;
    if (!rules)
        return unreadable(zone);
    // The footer's rule answers for a reading all of whose instants lie
    // past the table; the library for the others, whose instants lie before
    // the rule's first change after the table, a season later.
    if (const std::optional<ZoneFileTail>& tail = tail_of(zone);
        tail && local - kLongestOffset > tail->last_transition)
        return tail->rule.offsets_for_local(local);
    LocalOffsets offsets;
    if (!zone_rules()->offsets_for_local(rules, local, &offsets.count, offsets.offsets))
        return unreadable(zone);
    return offsets;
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
