#pragma once

// What every native library module gives the registry and the
// dispatchers. A library lives in its own folder under runtime/stdlib/
// (runtime/stdlib/<name>/, its namespace stdlib::<name>) and defines one
// `NativeLibrary`; its line in registry.cpp returns it. Its import paths
// (registry.cpp) and its places in the dispatchers' chains
// (function_dispatch.cpp, method_dispatch.cpp) are listed already.
//
// Scripts reach native code only by name. Each question a dispatcher asks a
// library has three answers: "not mine" (the finder returns no entry),
// or the entry's value or error. Finders decide by the names alone and
// touch no argument, so a dispatcher asks them once per name, in its fixed
// order, and keeps the entry that answered.

#include "runtime/runtime.h"
#include "runtime/stdlib/sdk/module.h"

#include <absl/container/flat_hash_map.h>
#include <string>
#include <string_view>

namespace tevo::stdlib {

// Finders: the entry serving a name, or nullptr when the name is not the
// library's. Every member may stay null: the library has nothing of that
// sort.
struct NativeLibrary {
    // The export table of one of the library's import paths (std/io serves
    // "std/io" and "std/io/socks"). Null until the library can be
    // imported: its paths are then not found.
    ExportTable (*exports)(std::string_view path) = nullptr;

    // Native functions, by native name.
    NativeEntry (*find_function)(std::string_view native_name) = nullptr;
    // Constructors of native classes, by class name.
    NativeEntry (*find_constructor)(std::string_view class_name) = nullptr;
    // Static methods that take named arguments, then those that do not.
    NativeEntry (*find_class_method_named)(std::string_view class_name,
                                           std::string_view method) = nullptr;
    NativeEntry (*find_class_method)(std::string_view class_name,
                                     std::string_view method) = nullptr;
    // Methods of the library's native objects, by their class name.
    NativeEntry (*find_object_method)(std::string_view class_name,
                                      std::string_view method) = nullptr;

    // What `can` and the protocol-method checks see; a library may answer
    // calls it does not list here.
    bool (*has_class_method)(std::string_view class_name, std::string_view method) = nullptr;
    bool (*has_object_method)(std::string_view class_name, std::string_view method) = nullptr;
};

// One row of a library's table of native functions.
struct NativeFunctionRow {
    std::string_view name;
    NativeEntry entry;
};

// The entry of the row named `name`, or nullptr.
template <size_t N>
NativeEntry find_row(const NativeFunctionRow (&rows)[N], std::string_view name) {
    for (const NativeFunctionRow& row : rows)
        if (row.name == name)
            return row.entry;
    return nullptr;
}

// A finder over a library's table of rows: `.find_function =
// find_in_rows<kFunctions>`.
template <const auto& Rows>
NativeEntry find_in_rows(std::string_view name) {
    return find_row(Rows, name);
}

// An export that is a native function carrying `native_name`.
void export_function(ExportTable& table, std::string_view export_name,
                     std::string_view native_name);

// Every row exported under its own native name.
template <size_t N>
void export_rows(ExportTable& table, const NativeFunctionRow (&rows)[N]) {
    for (const NativeFunctionRow& row : rows)
        export_function(table, row.name, row.name);
}

} // namespace tevo::stdlib
