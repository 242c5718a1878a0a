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

#include "common/capability.h"
#include "runtime/stdlib/sdk/native_runtime.h"
#include "runtime/value/call_arguments.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace tevo::stdlib {

// One call a module has taken. For a native function `name` is the
// native name and `class_name` is empty; for a constructor `name` is
// empty; for static and object methods `name` is the method name. An
// object method also gets the native object and its state (the object's
// base value).
struct NativeCall {
    NativeRuntime& runtime;
    std::string_view name;
    std::string_view class_name;
    const Value* receiver = nullptr;
    const Value* state = nullptr;
    CallArguments& arguments;
    // The row's datum: which member of a family of rows one entry serves.
    uint32_t datum = 0;

    Positional& positional() { return arguments.positional; }
    Named& named() { return arguments.named; }
};

using NativeEntry = Result<Value> (*)(NativeCall& call);

// What the dispatcher does with a call's named arguments: refuse the call
// before the entry runs, or pass them to the entry, which reads them,
// refuses them in its own words, or ignores them.
enum class NamedArguments : uint8_t { Refused, Passed };
inline constexpr NamedArguments kPassed = NamedArguments::Passed;

// A native function. Its function value carries `name`, by which calls
// are routed; an import binds it as `exported_as` (empty: as `name`), or
// not at all. A row without an entry binds a function that another module
// serves under that native name. `datum` reaches the entry as the call's
// (so one entry serves a family of rows).
struct FunctionRow {
    std::string_view name;
    NativeEntry entry = nullptr;
    NamedArguments named = NamedArguments::Refused;
    std::string_view exported_as = {};
    bool exported = true;
    uint32_t datum = 0;
};

// A static method of a class value, or a method of the class's objects.
struct MethodRow {
    std::string_view name;
    NativeEntry entry;
    NamedArguments named = NamedArguments::Refused;
    uint32_t datum = 0;
};

// What a call of a name the class's rows do not list does. `PassedOn`: an
// object method call goes on to the object's base value, and the class
// value answers only its listed static methods. `Thrown` and
// `RuntimeError` refuse the name with the class's `unlisted_text`, thrown
// or as a runtime error.
enum class Unlisted : uint8_t { PassedOn, Thrown, RuntimeError };

// The text refusing an unlisted name, '{}' standing for the name.
inline constexpr std::string_view kUnsupportedMethod = "unsupported method '{}' for {}";

// The refusal of an unlisted name in `text`: thrown or as a runtime error,
// as `how` says.
TevoCoreError unlisted_refusal(Unlisted how, std::string text);

// The refusal of `method`, which `class_name` does not have, in the
// default text.
TevoCoreError unsupported_method(Unlisted how, std::string_view method,
                                 std::string_view class_name);

// A native class. Its objects answer `methods` and the class value its
// `static_methods`; a name neither lists is dealt with as `unlisted_methods`
// and `unlisted_static_methods` say, by default "unsupported method '{}'
// for {class}" (`unlisted_text` when the class words it otherwise, with
// '{}' for the name). A refused static name has its named arguments
// refused first, or not, as `unlisted_static_named` says. `other_methods`,
// for a class whose unlisted names need checks of the object first, takes
// every unlisted object method name in their place. `can` answers for the
// rows alone. Only a class with a `constructor` can be called to make an
// object. A class that only its module's functions make is not exported.
struct ClassRows {
    std::string_view name;
    NativeEntry constructor = nullptr;
    std::span<const MethodRow> static_methods = {};
    std::span<const MethodRow> methods = {};
    NativeEntry other_methods = nullptr;
    Unlisted unlisted_methods = Unlisted::PassedOn;
    Unlisted unlisted_static_methods = Unlisted::PassedOn;
    NamedArguments unlisted_static_named = NamedArguments::Refused;
    std::string_view unlisted_text = {};
    bool exported = true;
};

// Any other value an import binds, made afresh for each import.
struct ValueRow {
    std::string_view name;
    Value (*make)();
};

struct Services;

// An import path and what it binds. When `capability` is denied the path
// is hidden, as if it did not exist; `hides_below`, when given, widens
// that to every import path that begins with it, a module file's too.
// `provides` names the services (services.h) the module serves other
// modules, on one of its paths.
struct ImportPath {
    std::string_view path;
    std::span<const FunctionRow> functions = {};
    std::span<const ClassRows> classes = {};
    std::span<const ValueRow> values = {};
    std::optional<Capability> capability = {};
    std::string_view hides_below = {};
    const Services* provides = nullptr;
};

// An import path no module serves that a denied capability hides all the
// same (the registry lists these).
struct HiddenPath {
    std::string_view path;
    Capability capability;
};

} // namespace tevo::stdlib
