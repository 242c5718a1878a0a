// The native registry and dispatch that scripts cannot reach on their own:
// every described import path, exact matching, fresh tables, names no
// library knows, and the capabilities an empty policy denies.

#include "runtime/embedding/testing.h"
#include "runtime/runtime.h"
#include "runtime/stdlib/registry/library.h"
#include "runtime/stdlib/registry/module_index.h"
#include "runtime/stdlib/registry/registry.h"
#include "runtime/stdlib/sdk/services.h"
#include "runtime/value/records.h"

#include <gtest/gtest.h>
#include <vector>

namespace tevo {
namespace {

// Whatever the modules describe is found by its exact path, and its
// export table holds what a script can use: every function routes to an
// entry, and a script imports every name.
TEST(NativeRegistry, EveryDescribedPathImportsAndItsExportsResolve) {
    const stdlib::ModuleIndex& index = stdlib::ModuleIndex::get();
    size_t paths = 0;
    for (std::span<const stdlib::ImportPath> module : stdlib::described_modules()) {
        for (const stdlib::ImportPath& path : module) {
            ++paths;
            EXPECT_EQ(index.import_path(path.path), &path) << path.path;
            std::optional<ExportTable> exports = stdlib::native_library().load_module(path.path);
            ASSERT_TRUE(exports) << path.path;
            std::string names;
            for (const auto& [name, value] : *exports) {
                names += (names.empty() ? "" : ", ") + name;
                if (value.is(Kind::NativeFunction)) {
                    const stdlib::EntryRoute* route = index.function(native_symbol(value));
                    EXPECT_TRUE(route && route->entry) << path.path << " " << name;
                }
            }
            if (names.empty())
                continue;
            std::string source = "from " + std::string(path.path) + " import " + names + ";";
            testing::ScriptRun imported = testing::run_source_at_level(source, 2);
            EXPECT_FALSE(imported.result.is_error())
                << source << "\n"
                << (imported.result.is_error() ? imported.result.error().display() : "");
        }
    }
    EXPECT_GT(paths, 0u);
}

TEST(NativeRegistry, MatchesPathsExactly) {
    const stdlib::ModuleIndex& index = stdlib::ModuleIndex::get();
    EXPECT_TRUE(index.import_path("std/io"));
    for (std::string_view other :
         {"std/io/", "STD/io", "std", "std/string/", "std/internals ", "imports/basic"})
        EXPECT_FALSE(index.import_path(other)) << other;
}

// Names that two modules both export stay apart by their native names.
TEST(NativeRegistry, RoutesSharedExportNamesByTheirNativeNames) {
    auto internals = stdlib::native_library().load_module("std/internals");
    ASSERT_TRUE(internals);
    EXPECT_EQ(native_name(internals->at("to_String")), "std/internals.to_String");
    EXPECT_FALSE(internals->contains("to_string"));
    auto string = stdlib::native_library().load_module("std/string");
    ASSERT_TRUE(string);
    EXPECT_EQ(native_name(string->at("to_string")), "to_string");
    auto encode = stdlib::native_library().load_module("std/string/encode");
    ASSERT_TRUE(encode);
    EXPECT_EQ(native_name(encode->at("decode")), "string_encode__decode");
    EXPECT_EQ(encode->at("ENCODING_LATIN").text(), "ISO-8859-1");
    auto base64 = stdlib::native_library().load_module("std/string/base64");
    ASSERT_TRUE(base64);
    EXPECT_EQ(native_name(base64->at("decode")), "decode");
    // A path the registry does not know has no exports to give.
    EXPECT_FALSE(stdlib::native_library().load_module("std/nosuch"));
    // Each call makes a table of its own.
    auto again = stdlib::native_library().load_module("std/internals");
    EXPECT_NE(again->at("classof").record(), internals->at("classof").record());
}

TEST(ModuleIndex, EveryDescribedModuleFitsBesideTheOthers) {
    std::string clash;
    EXPECT_TRUE(stdlib::ModuleIndex::build(stdlib::described_modules(), clash)) << clash;
    for (const auto& [name, routes] : stdlib::ModuleIndex::get().classes())
        EXPECT_EQ(routes.clash(), std::nullopt) << name.view();
}

// `can` answers from the rows that dispatch: every static and object
// method row of every described class is one `can` sees, and a name that
// only a class's taker of other names would refuse is not.
TEST(ModuleIndex, CanAnswersExactlyForTheRowsThatDispatch) {
    MethodName unknown(Symbol::intern("no_row_has_this_name"));
    for (const auto& [name, routes] : stdlib::ModuleIndex::get().classes()) {
        for (const auto& [method, route] : routes.static_methods())
            EXPECT_TRUE(stdlib::native_library().has_class_method(name, MethodName(method)))
                << name.view() << "." << method.view();
        for (const auto& [method, route] : routes.methods())
            EXPECT_TRUE(stdlib::native_library().has_object_method(name, MethodName(method)))
                << name.view() << "." << method.view();
        EXPECT_FALSE(stdlib::native_library().has_class_method(name, unknown)) << name.view();
        EXPECT_FALSE(stdlib::native_library().has_object_method(name, unknown)) << name.view();
    }
}

Result<Value> no_entry(stdlib::NativeCall&) {
    return Value();
}

TEST(ModuleIndex, RefusesTwoModulesClaimingOneName) {
    using namespace stdlib;
    constexpr FunctionRow kOne[] = {{"shared_name", no_entry}};
    constexpr FunctionRow kUnserved[] = {{"nobody_serves_this"}};
    constexpr ClassRows kClass[] = {{.name = "SharedClass"}};
    constexpr FunctionRow kTwice[] = {{"a", no_entry},
                                      {.name = "b", .entry = no_entry, .exported_as = "a"}};
    const ImportPath first[] = {{.path = "x/one", .functions = kOne, .classes = kClass}};
    const ImportPath same_function[] = {{.path = "x/two", .functions = kOne}};
    const ImportPath same_class[] = {{.path = "x/three", .classes = kClass}};
    const ImportPath unserved[] = {{.path = "x/four", .functions = kUnserved}};
    const ImportPath bound_twice[] = {{.path = "x/five", .functions = kTwice}};
    const struct {
        std::span<const ImportPath> other;
        std::string_view clash;
    } cases[] = {
        {same_function, "the native function shared_name is served twice"},
        {same_class, "the class SharedClass is described twice"},
        {first, "the import path x/one is described twice"},
        {unserved, "x/four binds the native function nobody_serves_this, which no module serves"},
        {bound_twice, "x/five binds a twice"},
    };
    for (const auto& [other, expected] : cases) {
        const std::span<const ImportPath> modules[] = {first, other};
        std::string clash;
        EXPECT_FALSE(ModuleIndex::build(modules, clash));
        EXPECT_EQ(clash, expected);
    }
}

TEST(ModuleIndex, NamesAMethodAClassDescribesTwice) {
    using namespace stdlib;
    static constexpr MethodRow kTwice[] = {{.name = "m", .entry = no_entry},
                                           {.name = "m", .entry = no_entry}};
    const ClassRows kStatic{.name = "Twice", .static_methods = kTwice};
    const ClassRows kObject{.name = "Twice", .methods = kTwice};
    EXPECT_EQ(ClassRoutes(kStatic).clash(), "the static method Twice.m is described twice");
    EXPECT_EQ(ClassRoutes(kObject).clash(), "the method Twice.m is described twice");
}

// Each service has one provider among the built-in modules, a second
// provider of one is a clash that installs nothing, and a consumer whose
// provider is missing fails as an import of the provider's module does.
TEST(Services, EachHasOneProviderAndAMissingOneFailsAsItsImport) {
    using namespace stdlib;
    ModuleIndex::get();
    const Services installed = services();
    EXPECT_TRUE(installed.time && installed.json && installed.certificates &&
                installed.value_transfer && installed.database);

    static constexpr TimeService kOtherTime{};
    static constexpr Services kOther{.time = &kOtherTime};
    const ImportPath second[] = {{.path = "x/time", .provides = &kOther}};
    std::vector<std::span<const ImportPath>> modules(described_modules().begin(),
                                                     described_modules().end());
    modules.push_back(second);
    EXPECT_EQ(install_services(modules), "x/time provides a service another module provides");
    EXPECT_EQ(services().time, installed.time);

    Result<const TimeService*> missing = require_service<TimeService>(nullptr);
    ASSERT_TRUE(missing.is_error());
    EXPECT_EQ(missing.error().display(), "runtime error: module 'std/time' not found");
}

std::string error_text(Result<Value> result) {
    return result.is_error() ? result.error().display() : "no error";
}

TEST(NativeDispatch, NamesNoLibraryKnows) {
    Runtime runtime = Runtime::with_policy({}, {});
    Symbol unknown = Symbol::intern("no_such_native");
    EXPECT_EQ(error_text(stdlib::native_library().call_function(runtime, unknown, {})),
              "runtime error: unsupported native function 'no_such_native'");
    CallArguments named;
    named.named.push_back({"x", Value::number(1)});
    EXPECT_EQ(
        error_text(stdlib::native_library().call_function(runtime, unknown, std::move(named))),
        "runtime error: named call arguments are not implemented for native functions");
    // The route is remembered: asking again answers the same.
    EXPECT_EQ(error_text(stdlib::native_library().call_function(runtime, unknown, {})),
              "runtime error: unsupported native function 'no_such_native'");
    CallArguments none;
    EXPECT_FALSE(stdlib::native_library().construct_object(runtime, "NoSuchClass", none));
    // `can` on a class answers for its class methods alone.
    EXPECT_TRUE(stdlib::native_library().has_class_method(Symbol::intern("Path"),
                                                          MethodName(Symbol::intern("cwd"))));
    EXPECT_FALSE(stdlib::native_library().has_class_method(Symbol::intern("Path"),
                                                           MethodName(Symbol::intern("basename"))));
}

// The text libraries answer only their own names: std/string leaves the
// converters it exports to std/internals, and the plain names encode and
// decode belong to base64, not to the text encodings.
TEST(NativeDispatch, TextLibrariesAnswerOnlyTheirOwnNames) {
    Runtime runtime = Runtime::with_policy({}, {});
    auto call = [&](std::string_view name, Positional arguments) {
        CallArguments call_arguments;
        call_arguments.positional = std::move(arguments);
        Result<Value> result = stdlib::native_library().call_function(runtime, Symbol::intern(name),
                                                                      std::move(call_arguments));
        return result.is_error() ? "!" + result.error().display() : result.value().render();
    };
    EXPECT_EQ(call("length", {Value::string("abc")}),
              "!runtime error: unsupported native function 'length'");
    EXPECT_EQ(call("to_string", {Value::number(5)}), "5");
    EXPECT_EQ(call("encode", {Value::binary("M")}), "TQ==");
    EXPECT_EQ(call("string_encode__encode", {Value::string("M")}), "M");
    EXPECT_EQ(call("trim", {Value::string(" a ")}), "a");
}

TEST(Capabilities, EmptyPolicyDeniesOnlyJs) {
    Runtime runtime = Runtime::with_policy({}, {});
    for (const auto& [capability, name] : kCapabilities)
        EXPECT_EQ(runtime.is_denied(capability), capability == Capability::js) << name;
}

// A policy holds names as text: one of the table denies its capability,
// any other is kept and denies nothing.
TEST(Capabilities, PolicyNamesDenyByText) {
    RuntimePolicy policy;
    policy.denied_capabilities = {"net", "custom", "FS"};
    Runtime runtime = Runtime::with_policy({}, policy);
    for (const auto& [capability, name] : kCapabilities)
        EXPECT_EQ(runtime.is_denied(capability),
                  capability == Capability::net || capability == Capability::js)
            << name;
    EXPECT_TRUE(runtime.policy().denied_capabilities.contains("custom"));
}

} // namespace
} // namespace tevo
