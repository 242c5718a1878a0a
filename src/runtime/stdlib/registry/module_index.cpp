/*
 * Turns the modules' static rows into lookup tables and refuses rows that contradict each other.
 * Building runs in a fixed order: every path is added, then the path gates, then re-exported
 * functions are checked, and last the tables indexed by symbol id are filled with pointers into
 * the finished maps. Clashes travel upward as text, and ModuleIndex::get() prints the text and
 * aborts. Method tables stay out of this build: each ClassRoutes fills its own on first use.
 */
#include "runtime/stdlib/registry/module_index.h"

#include "runtime/stdlib/registry/registry.h"
#include "runtime/stdlib/sdk/services.h"
#include "runtime/value/records.h"

#include <absl/container/flat_hash_set.h>
#include <cstdio>
#include <cstdlib>
#include <fmt/format.h>

namespace tevo::stdlib {

namespace {

// Returns the message for the first repeated name, or nothing on success. On a repeat the routes
// stay partly filled, so the caller must not use them.
std::optional<std::string> add_methods(MethodRoutes& routes, std::span<const MethodRow> rows,
                                       std::string_view class_name, std::string_view kind) {
    routes.reserve(rows.size());
    // Interning gives each row's name its symbol. Until then Symbol::find may not know the name,
    // so a lookup by text must come after this loop.
    for (const MethodRow& row : rows)
        if (!routes
                 .try_emplace(Symbol::intern(row.name), EntryRoute{row.entry, row.named, row.datum})
                 .second)
            return fmt::format("{} {}.{} is described twice", kind, class_name, row.name);
    return std::nullopt;
}

// Static and object methods go to separate maps, so a class may use one name for both. The maps
// are parameters so that tables() can fill the kept ones and clash() throwaway ones.
std::optional<std::string> add_tables(MethodRoutes& static_methods, MethodRoutes& methods,
                                      const ClassRows& rows) {
    if (auto twice =
            add_methods(static_methods, rows.static_methods, rows.name, "the static method"))
        return twice;
    return add_methods(methods, rows.methods, rows.name, "the method");
}

} // namespace

// Keeps a reference, so the rows must outlive this object.
ClassRoutes::ClassRoutes(const ClassRows& rows) : m_rows(rows) {}

const ClassRoutes::Tables& ClassRoutes::tables() const {
    // Lookups on several threads may arrive together: one fills the tables while the others wait,
    // and after that they are only read.
    std::call_once(m_built, [this] {
        if (std::optional<std::string> twice =
                add_tables(m_tables.static_methods, m_tables.methods, m_rows)) {
            std::fprintf(stderr, "native modules: %s\n", twice->c_str());
            // The callers expect a reference and have no way to receive an error, so a repeated
            // method name ends the process here.
            std::abort();
        }
    });
    return m_tables;
}

// Checks into local maps, so it neither aborts nor marks the real tables as built.
std::optional<std::string> ClassRoutes::clash() const {
    MethodRoutes static_methods;
    MethodRoutes methods;
    return add_tables(static_methods, methods, m_rows);
}

const ModuleIndex& ModuleIndex::get() {
    static const std::unique_ptr<ModuleIndex> index = [] {
        std::string clash;
        // Method names are not compared here; a method described twice shows up in clash() or at
        // the class's first method lookup.
        std::unique_ptr<ModuleIndex> built = build(described_modules(), clash);
        // Every entry is found through the index, so the services are in
        // place before any entry runs.
        if (built)
            if (std::optional<std::string> twice = install_services(described_modules())) {
                clash = std::move(*twice);
                // Dropping the index sends a service clash through the same exit as a row clash.
                built = nullptr;
            }
        if (!built) {
            std::fprintf(stderr, "native modules: %s\n", clash.c_str());
            std::abort();
        }
        return built;
    }();
    return *index;
}

std::unique_ptr<ModuleIndex>
ModuleIndex::build(std::span<const std::span<const ImportPath>> modules, std::string& clash) {
    // The constructor is private, which std::make_unique could not call.
    std::unique_ptr<ModuleIndex> index(new ModuleIndex());
    for (std::span<const ImportPath> module : modules)
        for (const ImportPath& path : module)
            if (std::optional<std::string> found = index->add(path)) {
                clash = std::move(*found);
                return nullptr;
            }
    // These gates match one exact path, never a prefix.
    for (const HiddenPath& hidden : hidden_paths())
        index->m_gates.push_back({hidden.path, hidden.capability, false});
    // A re-exported function must be one that some module serves.
    for (std::span<const ImportPath> module : modules)
        for (const ImportPath& path : module)
            for (const FunctionRow& row : path.functions)
                if (!row.entry && !index->m_function_table.contains(Symbol::intern(row.name))) {
                    // Checked only after all modules are added, so a row without an entry may name
                    // a function that a later module serves.
                    clash = fmt::format("{} binds the native function {}, which no module serves",
                                        path.path, row.name);
                    return nullptr;
                }
    // Must stay last: the slots point into m_function_table, a flat map whose elements move when
    // it grows.
    index->fill_slots();
    return index;
}

std::optional<std::string> ModuleIndex::add(const ImportPath& path) {
    if (!m_paths.try_emplace(path.path, &path).second)
        return fmt::format("the import path {} is described twice", path.path);
    // With hides_below set, the gate covers paths beginning with that text instead of this path
    // itself.
    if (path.capability)
        m_gates.push_back({path.hides_below.empty() ? path.path : path.hides_below,
                           *path.capability, !path.hides_below.empty()});
    // Functions, classes and values share this one set, since exports_of puts them in one table
    // where a repeat would silently overwrite.
    absl::flat_hash_set<std::string_view> bound;
    auto bind = [&](std::string_view name) -> std::optional<std::string> {
        if (!bound.insert(name).second)
            return fmt::format("{} binds {} twice", path.path, name);
        return std::nullopt;
    };
    for (const FunctionRow& row : path.functions) {
        if (row.exported)
            if (auto twice = bind(row.exported_as.empty() ? row.name : row.exported_as))
                return twice;
        // A function that is not exported is still entered, and so can be called by its native
        // name.
        if (row.entry &&
            !m_function_table
                 .try_emplace(Symbol::intern(row.name), EntryRoute{row.entry, row.named, row.datum})
                 .second)
            return fmt::format("the native function {} is served twice", row.name);
    }
    for (const ClassRows& rows : path.classes) {
        if (rows.exported)
            if (auto twice = bind(rows.name))
                return twice;
        if (auto failed = add_class(rows))
            return failed;
    }
    for (const ValueRow& row : path.values)
        if (auto twice = bind(row.name))
            return twice;
    return std::nullopt;
}

std::optional<std::string> ModuleIndex::add_class(const ClassRows& rows) {
    // The ClassRoutes is constructed in place, as it cannot be copied.
    if (!m_class_table.try_emplace(Symbol::intern(rows.name), rows).second)
        return fmt::format("the class {} is described twice", rows.name);
    return std::nullopt;
}

// Symbol ids serve as vector positions. A name with id 7 placed into an empty vector grows it to 8
// slots, and slots 0 to 6 stay null, which reads as not found.
void ModuleIndex::fill_slots() {
    auto place = [](auto& slots, Symbol name, const auto* item) {
        if (name.id() >= slots.size())
            slots.resize(name.id() + 1, nullptr);
        slots[name.id()] = item;
    };
    for (const auto& [name, route] : m_function_table)
        place(m_functions, name, &route);
    for (const auto& [name, routes] : m_class_table)
        place(m_classes, name, &routes);
}

const ImportPath* ModuleIndex::import_path(std::string_view path) const {
    auto found = m_paths.find(path);
    return found == m_paths.end() ? nullptr : found->second;
}

// Several gates may cover one path, and a single denied one hides it. is_denied is asked only
// about gates that cover the path.
bool ModuleIndex::hides(std::string_view path, FunctionRef<bool(Capability)> is_denied) const {
    for (const PathGate& gate : m_gates)
        if ((gate.below ? path.starts_with(gate.path) : path == gate.path) &&
            is_denied(gate.capability))
            return true;
    return false;
}

// Makes a fresh table on each call, running every value row's make() again. Functions are keyed by
// exported_as, or by the native name if that is empty.
ExportTable exports_of(const ImportPath& path) {
    ExportTable table;
    for (const FunctionRow& row : path.functions)
        if (row.exported)
            table.insert_or_assign(
                std::string(row.exported_as.empty() ? row.name : row.exported_as),
                make_native_function(row.name));
    for (const ClassRows& rows : path.classes)
        if (rows.exported)
            table.insert_or_assign(std::string(rows.name), make_native_class(rows.name));
    for (const ValueRow& row : path.values)
        table.insert_or_assign(std::string(row.name), row.make());
    return table;
}

} // namespace tevo::stdlib
