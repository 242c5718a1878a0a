// Static methods of native classes and methods of native objects, reached
// by class name and method name.

#include "runtime/stdlib/dispatch.h"
#include "runtime/collection/common.h"
#include "runtime/stdlib/module_index.h"
#include "runtime/stdlib/registry.h"
#include "runtime/stdlib/route_cache.h"

namespace tevo::stdlib {

namespace {

using Finder = NativeEntry (*NativeLibrary::*)(std::string_view, std::string_view);
using Predicate = bool (*NativeLibrary::*)(std::string_view, std::string_view);

// The libraries asked, in order, by each dispatcher.
constexpr LibraryId kClassMethodNamedChain[] = {LibraryId::time, LibraryId::worker};
constexpr LibraryId kClassMethodChain[] = {
    LibraryId::proc, LibraryId::clib,    LibraryId::db,     LibraryId::bignum,
    LibraryId::math, LibraryId::time,    LibraryId::secure, LibraryId::net_smtp,
    LibraryId::io,   LibraryId::archive, LibraryId::xml,
};
constexpr LibraryId kHasClassMethodChain[] = {LibraryId::time, LibraryId::worker, LibraryId::secure,
                                              LibraryId::net_smtp};
// std/net/http serves its Response objects with the rest of its classes;
// no library between takes a class of that name.
constexpr LibraryId kObjectMethodChain[] = {
    LibraryId::net_http, LibraryId::net_smtp, LibraryId::worker, LibraryId::bignum, LibraryId::yaml,
    LibraryId::db,       LibraryId::clib,     LibraryId::io,     LibraryId::csv,    LibraryId::json,
    LibraryId::time,     LibraryId::secure,   LibraryId::gui,    LibraryId::xml,
};
constexpr LibraryId kHasObjectMethodChain[] = {
    LibraryId::db,   LibraryId::net_http, LibraryId::worker, LibraryId::bignum,
    LibraryId::clib, LibraryId::io,       LibraryId::time,   LibraryId::net_smtp,
    LibraryId::gui,  LibraryId::xml,      LibraryId::secure, LibraryId::csv,
};

template <size_t N>
NativeEntry first_entry(const LibraryId (&chain)[N], Finder finder, std::string_view class_name,
                        std::string_view method) {
    for (LibraryId id : chain) {
        const NativeLibrary* library = native_library(id);
        if (!library || !(library->*finder))
            continue;
        if (NativeEntry entry = (library->*finder)(class_name, method))
            return entry;
    }
    return nullptr;
}

template <size_t N>
bool any_says_yes(const LibraryId (&chain)[N], Predicate predicate, std::string_view class_name,
                  std::string_view method) {
    for (LibraryId id : chain) {
        const NativeLibrary* library = native_library(id);
        if (library && library->*predicate && (library->*predicate)(class_name, method))
            return true;
    }
    return false;
}

// Runs the entry that the chain's first taker gives for the call's class
// and method name, remembered in `routes`.
template <size_t N>
NativeAnswer call_through(PairRoutes<NativeEntry>& routes, const LibraryId (&chain)[N],
                          Finder finder, Symbol class_name, MethodName method, NativeCall call) {
    NativeEntry entry = routes.get(class_name, method.symbol, [&] {
        return first_entry(chain, finder, call.class_name, call.name);
    });
    if (!entry)
        return std::nullopt;
    return entry(call);
}

template <size_t N>
bool ask_through(PairRoutes<bool>& routes, const LibraryId (&chain)[N], Predicate predicate,
                 Symbol class_name, MethodName method) {
    return routes.get(class_name, method.symbol, [&] {
        return any_says_yes(chain, predicate, class_name.view(), method.text);
    });
}

const ClassRoutes* described_class(Symbol class_name) {
    return ModuleIndex::get().class_routes(class_name);
}

const EntryRoute* described_method(const absl::flat_hash_map<Symbol, EntryRoute>& routes,
                                   MethodName method) {
    // A name looked up before the index interned its rows' names carries
    // no symbol yet; the index exists by now, so look once more.
    Symbol name = method.symbol ? method.symbol : Symbol::find(method.text);
    if (!name)
        return nullptr;
    auto found = routes.find(name);
    return found == routes.end() ? nullptr : &found->second;
}

// A static method's route: its row, else the class's taker of every
// other name, if it has one.
const EntryRoute* static_route(const ClassRoutes& routes, MethodName method) {
    if (const EntryRoute* route = described_method(routes.static_methods, method))
        return route;
    return routes.other_static_methods.entry ? &routes.other_static_methods : nullptr;
}

} // namespace

NativeAnswer call_builtin_class_method_named(Runtime& runtime, Symbol class_name, MethodName method,
                                             CallArguments& arguments) {
    if (const ClassRoutes* described = described_class(class_name)) {
        const EntryRoute* route = static_route(*described, method);
        if (!route || route->named != NamedArguments::Passed)
            return std::nullopt;
        NativeCall call{runtime, method.text, class_name.view(), nullptr, nullptr, arguments};
        return route->entry(call);
    }
    thread_local PairRoutes<NativeEntry> routes;
    return call_through(
        routes, kClassMethodNamedChain, &NativeLibrary::find_class_method_named, class_name, method,
        NativeCall{runtime, method.text, class_name.view(), nullptr, nullptr, arguments});
}

NativeAnswer call_builtin_class_method(Runtime& runtime, Symbol class_name, MethodName method,
                                       CallArguments& arguments) {
    if (const ClassRoutes* described = described_class(class_name)) {
        const EntryRoute* route = static_route(*described, method);
        if (!route)
            return std::nullopt;
        NativeCall call{runtime, method.text, class_name.view(), nullptr, nullptr, arguments};
        return route->entry(call);
    }
    thread_local PairRoutes<NativeEntry> routes;
    return call_through(
        routes, kClassMethodChain, &NativeLibrary::find_class_method, class_name, method,
        NativeCall{runtime, method.text, class_name.view(), nullptr, nullptr, arguments});
}

bool has_builtin_class_method(Symbol class_name, MethodName method) {
    if (const ClassRoutes* described = described_class(class_name))
        return described_method(described->static_methods, method) != nullptr;
    thread_local PairRoutes<bool> routes;
    return ask_through(routes, kHasClassMethodChain, &NativeLibrary::has_class_method, class_name,
                       method);
}

NativeAnswer call_builtin_object_method(Runtime& runtime, const Value& object, Symbol class_name,
                                        const Value& state, MethodName method,
                                        CallArguments& arguments) {
    if (const ClassRoutes* described = described_class(class_name)) {
        NativeCall call{runtime, method.text, class_name.view(), &object, &state, arguments};
        if (const EntryRoute* route = described_method(described->methods, method)) {
            if (route->named == NamedArguments::Refused)
                if (Result<void> refused = collection::common::refuse_named(method.text, arguments.named);
                    refused.is_error())
                    return refused.release_error();
            return route->entry(call);
        }
        if (described->other_methods)
            return described->other_methods(call);
        return std::nullopt;
    }
    thread_local PairRoutes<NativeEntry> routes;
    return call_through(
        routes, kObjectMethodChain, &NativeLibrary::find_object_method, class_name, method,
        NativeCall{runtime, method.text, class_name.view(), &object, &state, arguments});
}

bool has_builtin_object_method(Symbol class_name, MethodName method) {
    if (const ClassRoutes* described = described_class(class_name))
        return described_method(described->methods, method) != nullptr;
    thread_local PairRoutes<bool> routes;
    return ask_through(routes, kHasObjectMethodChain, &NativeLibrary::has_object_method, class_name,
                       method);
}

} // namespace tevo::stdlib
