#pragma once

// Every described module's rows, indexed once per process: native
// functions by native name, classes by name with their static and object
// methods by method name, import paths by path. The rows never change, so
// the index is built at its first use and read from any thread after.
//
// Two modules may not claim one native name or one class name, nor one
// path bind a name twice: the index refuses to build, and the process
// ends with the clash named (the registry's unit test builds it).

#include "common/symbol.h"
#include "runtime/stdlib/sdk/module.h"

#include <absl/container/flat_hash_map.h>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tevo::stdlib {

struct EntryRoute {
    NativeEntry entry = nullptr;
    NamedArguments named = NamedArguments::Refused;
};

struct ClassRoutes {
    NativeEntry constructor = nullptr;
    NativeEntry other_methods = nullptr;
    EntryRoute other_static_methods;
    absl::flat_hash_map<Symbol, EntryRoute> static_methods;
    absl::flat_hash_map<Symbol, EntryRoute> methods;
};

class ModuleIndex {
public:
    // The index of every module the registry lists.
    static const ModuleIndex& get();
    // An index of the given modules' paths; on a clash, none and the clash
    // named in `clash`.
    static std::unique_ptr<ModuleIndex> build(std::span<const std::span<const ImportPath>> modules,
                                              std::string& clash);

    const EntryRoute* function(Symbol native_name) const { return slot(m_functions, native_name); }
    const ClassRoutes* class_routes(Symbol class_name) const { return slot(m_classes, class_name); }
    const ImportPath* import_path(std::string_view path) const;

    // Every class the rows describe, for walks over them.
    const absl::flat_hash_map<Symbol, ClassRoutes>& classes() const { return m_class_table; }

private:
    ModuleIndex() = default;
    std::optional<std::string> add(const ImportPath& path);
    std::optional<std::string> add_class(const ClassRows& rows);
    void fill_slots();

    // Routes by the dense id of a name: no hashing on the call path.
    template <typename T>
    static const T* slot(const std::vector<const T*>& table, Symbol name) {
        if (!name || name.id() >= table.size())
            return nullptr;
        return table[name.id()];
    }

    absl::flat_hash_map<Symbol, EntryRoute> m_function_table;
    absl::flat_hash_map<Symbol, ClassRoutes> m_class_table;
    absl::flat_hash_map<std::string_view, const ImportPath*> m_paths;
    std::vector<const EntryRoute*> m_functions;
    std::vector<const ClassRoutes*> m_classes;
};

// The export table an import path's rows give.
ExportTable exports_of(const ImportPath& path);

} // namespace tevo::stdlib
