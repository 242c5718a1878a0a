#pragma once

// How a native module describes itself. A module is one or more import
// paths; each path is a set of rows: the native functions it binds, the
// classes it binds or only serves (their constructor, static methods and
// object methods) and any other values it binds. Dispatch, `can`, the
// export tables and the registry are all derived from these rows, so what
// a module answers and what it says it answers cannot disagree.
//
//   constexpr FunctionRow kFunctions[] = {{"quotemeta", quotemeta}};
//   constexpr MethodRow kMethods[] = {{"encode", encode}, {"decode", decode}};
//   constexpr ClassRows kClasses[] = {{.name = "JSON", .constructor = construct, .methods =
//   kMethods}}; constexpr ImportPath kPaths[] = {{.path = "std/data/json", .classes = kClasses}};

#include "runtime/runtime.h"

#include <span>
#include <string_view>

namespace tevo::stdlib {

// One call a module has taken. For a native function `name` is the
// native name and `class_name` is empty; for a constructor `name` is
// empty; for static and object methods `name` is the method name. An
// object method also gets the native object and its state (the object's
// base value).
struct NativeCall {
    Runtime& runtime;
    std::string_view name;
    std::string_view class_name;
    const Value* receiver = nullptr;
    const Value* state = nullptr;
    CallArguments& arguments;

    Positional& positional() { return arguments.positional; }
    Named& named() { return arguments.named; }
};

using NativeEntry = Result<Value> (*)(NativeCall& call);

// What the dispatcher does with a call's named arguments: refuse the call
// before the entry runs, or pass them to the entry, which reads them,
// refuses them in its own words, or ignores them.
enum class NamedArguments : uint8_t { Refused, Passed };

// A native function. Its function value carries `name`, by which calls
// are routed; an import binds it as `exported_as` (empty: as `name`), or
// not at all. A row without an entry binds a function that another module
// serves under that native name.
struct FunctionRow {
    std::string_view name;
    NativeEntry entry = nullptr;
    NamedArguments named = NamedArguments::Refused;
    std::string_view exported_as = {};
    bool exported = true;
};

// A static method of a class value, or a method of the class's objects.
struct MethodRow {
    std::string_view name;
    NativeEntry entry;
    NamedArguments named = NamedArguments::Refused;
};

// A native class. Its objects answer `methods`; `other_methods`, when
// given, takes every other name called on them (to refuse it in the
// module's own words), otherwise such a call goes on to the object's base
// value. Likewise `other_static_methods` takes every other static method
// name, its named arguments refused or passed as `other_static_named`
// says; without it the class value answers only its `static_methods`.
// `can` answers for the rows alone. A class that only its module's
// functions make is not exported.
struct ClassRows {
    std::string_view name;
    NativeEntry constructor = nullptr;
    std::span<const MethodRow> static_methods = {};
    std::span<const MethodRow> methods = {};
    NativeEntry other_methods = nullptr;
    bool exported = true;
    NativeEntry other_static_methods = nullptr;
    NamedArguments other_static_named = NamedArguments::Refused;
};

// Any other value an import binds, made afresh for each import.
struct ValueRow {
    std::string_view name;
    Value (*make)();
};

struct ImportPath {
    std::string_view path;
    std::span<const FunctionRow> functions = {};
    std::span<const ClassRows> classes = {};
    std::span<const ValueRow> values = {};
};

} // namespace tevo::stdlib
