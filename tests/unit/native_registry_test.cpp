// The native registry and dispatch that scripts cannot reach on their own:
// every native import path, exact matching, fresh tables, names no library
// knows, and the capabilities an empty policy denies.

#include "runtime/runtime.h"
#include "runtime/stdlib/dispatch.h"
#include "runtime/stdlib/registry.h"
#include "runtime/value/records.h"

#include <gtest/gtest.h>

namespace tevo {
namespace {

constexpr std::string_view kNativePaths[] = {
    "std/internals",     "std/eval",    "std/task",        "std/string",      "std/string/encode",
    "std/string/base64", "std/math",    "std/math/bignum", "std/data/json",   "std/data/yaml",
    "std/time",          "std/io",      "std/io/socks",    "std/proc",        "std/clib",
    "std/marshal",       "std/worker",  "std/data/csv",    "std/data/xml",    "std/db",
    "std/archive",       "std/secure",  "std/digest/md5",  "std/digest/sha",  "std/net/http",
    "std/net/smtp",      "std/net/url", "std/net/dns",     "std/gui/objects", "std/tui",
};

TEST(NativeRegistry, KnowsEveryNativePathExactly) {
    for (std::string_view path : kNativePaths)
        EXPECT_TRUE(stdlib::library_of_path(path)) << path;
    for (std::string_view other :
         {"std/io/", "STD/io", "std", "std/string/", "std/internals ", "imports/basic"})
        EXPECT_FALSE(stdlib::library_of_path(other)) << other;
    EXPECT_EQ(stdlib::library_of_path("std/io"), stdlib::library_of_path("std/io/socks"));
}

TEST(NativeRegistry, BuildsTablesOnlyForBuiltLibraries) {
    auto internals = stdlib::load_runtime_supported_module("std/internals");
    ASSERT_TRUE(internals);
    EXPECT_EQ(internals->size(), 17u);
    EXPECT_EQ(native_name(internals->at("to_String")), "std/internals.to_String");
    EXPECT_FALSE(internals->contains("to_string"));
    auto eval = stdlib::load_runtime_supported_module("std/eval");
    ASSERT_TRUE(eval);
    EXPECT_EQ(eval->size(), 1u);
    // A library that is not built has no exports to give.
    EXPECT_FALSE(stdlib::load_runtime_supported_module("std/string"));
    // Each call makes a table of its own.
    auto again = stdlib::load_runtime_supported_module("std/internals");
    EXPECT_NE(again->at("classof").record(), internals->at("classof").record());
}

std::string error_text(Result<Value> result) {
    return result.is_error() ? result.error().display() : "no error";
}

TEST(NativeDispatch, NamesNoLibraryKnows) {
    Runtime runtime = Runtime::with_policy({}, {});
    Symbol unknown = Symbol::intern("no_such_native");
    EXPECT_EQ(error_text(stdlib::call_native_function(runtime, unknown, {})),
              "runtime error: unsupported native function 'no_such_native'");
    CallArguments named;
    named.named.push_back({"x", Value::number(1)});
    EXPECT_EQ(error_text(stdlib::call_native_function(runtime, unknown, std::move(named))),
              "runtime error: named call arguments are not implemented for native functions");
    // The route is remembered: asking again answers the same.
    EXPECT_EQ(error_text(stdlib::call_native_function(runtime, unknown, {})),
              "runtime error: unsupported native function 'no_such_native'");
    CallArguments none;
    EXPECT_FALSE(stdlib::construct_builtin_object(runtime, "Time", none));
    EXPECT_FALSE(stdlib::has_builtin_class_method(Symbol::intern("Path"),
                                                  MethodName(Symbol::intern("cwd"))));
}

TEST(Capabilities, EmptyPolicyDeniesOnlyJs) {
    Runtime runtime = Runtime::with_policy({}, {});
    EXPECT_TRUE(runtime.is_denied("js"));
    for (std::string_view name :
         {"fs", "net", "perl", "proc", "db", "clib", "gui", "worker", "custom"})
        EXPECT_FALSE(runtime.is_denied(name)) << name;
    RuntimePolicy policy;
    policy.denied_capabilities = {"custom"};
    EXPECT_TRUE(Runtime::with_policy({}, policy).is_denied("custom"));
}

} // namespace
} // namespace tevo
