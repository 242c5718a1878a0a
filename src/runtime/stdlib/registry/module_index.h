#pragma once

// Every described module's rows, indexed once per process: native
// functions by native name, classes by name with their static and object
// methods by method name, import paths by path. The rows never change, so
// the index is built at its first use and read from any thread after.
//
// Two modules may not claim one native name or one class name, nor one
// path bind a name twice: the index refuses to build, and the process
// ends with the clash named (the registry's unit test builds it). A class's
// method tables are built at the first lookup of one of its methods: a
// program calls the methods of few of the classes it imports, and naming
// every row of every class was most of what an import cost.

#include "common/function_ref.h"
#include "common/symbol.h"
#include "runtime/stdlib/sdk/module.h"

#include <absl/container/flat_hash_map.h>
#include <absl/container/node_hash_map.h>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tevo::stdlib {

struct EntryRoute {
    NativeEntry entry = nullptr;
    NamedArguments named = NamedArguments::Refused;
    uint32_t datum = 0;
};

using MethodRoutes = absl::flat_hash_map<Symbol, EntryRoute>;

class ClassRoutes {
public:
    explicit ClassRoutes(const ClassRows& rows);
    ClassRoutes(const ClassRoutes&) = delete;
    ClassRoutes& operator=(const ClassRoutes&) = delete;

    const ClassRows& rows() const { return m_rows; }
    NativeEntry constructor() const { return m_rows.constructor; }
    NativeEntry other_methods() const { return m_rows.other_methods; }
    const MethodRoutes& static_methods() const { return tables().static_methods; }
    const MethodRoutes& methods() const { return tables().methods; }

    // A method name the class's rows describe twice, if one is.
    std::optional<std::string> clash() const;

private:
    struct Tables {
        MethodRoutes static_methods;
        MethodRoutes methods;
    };
    const Tables& tables() const;

    const ClassRows& m_rows;
    mutable std::once_flag m_built;
    mutable Tables m_tables;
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
    // Whether a denied capability hides the import path.
    bool hides(std::string_view path, FunctionRef<bool(Capability)> is_denied) const;

    // Every class the rows describe, for walks over them.
    const absl::node_hash_map<Symbol, ClassRoutes>& classes() const { return m_class_table; }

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
    // Nodes: a class's routes never move once the index is built.
    absl::node_hash_map<Symbol, ClassRoutes> m_class_table;
    absl::flat_hash_map<std::string_view, const ImportPath*> m_paths;
    // The capabilities that hide import paths: a path equal to `path`, or
    // with `below`, any that begins with it.
    struct PathGate {
        std::string_view path;
        Capability capability;
        bool below;
    };
    std::vector<PathGate> m_gates;
    std::vector<const EntryRoute*> m_functions;
    std::vector<const ClassRoutes*> m_classes;
};

// The export table an import path's rows give.
ExportTable exports_of(const ImportPath& path);

} // namespace tevo::stdlib
