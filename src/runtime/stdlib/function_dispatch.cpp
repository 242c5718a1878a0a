// Native functions and native class constructors, reached by name.

#include "runtime/stdlib/dispatch.h"
#include "runtime/stdlib/module_index.h"
#include "runtime/stdlib/registry.h"
#include "runtime/stdlib/route_cache.h"

#include <fmt/format.h>

namespace tevo::stdlib {

namespace {

// The order in which libraries are asked for a native function; the first
// kTakesNamed of them receive named arguments, and a call with named
// arguments is refused before any later one is asked.
constexpr LibraryId kFunctionChain[] = {
    LibraryId::internals, LibraryId::eval,   LibraryId::tui,     LibraryId::proc,
    LibraryId::task,      LibraryId::io,     LibraryId::net_dns, LibraryId::net_url,
    LibraryId::string,    LibraryId::gui,    LibraryId::base64,  LibraryId::string_encode,
    LibraryId::marshal,   LibraryId::digest,
};
constexpr uint8_t kTakesNamed = 3;

// Class names are distinct across libraries, so their order does not
// matter here.
constexpr LibraryId kConstructorChain[] = {
    LibraryId::csv,  LibraryId::io,       LibraryId::json,     LibraryId::yaml, LibraryId::time,
    LibraryId::clib, LibraryId::net_smtp, LibraryId::net_http, LibraryId::gui,
};

Route resolve_function(std::string_view name) {
    for (uint8_t step = 0; step < std::size(kFunctionChain); ++step) {
        const NativeLibrary* library = native_library(kFunctionChain[step]);
        if (!library || !library->find_function)
            continue;
        if (NativeEntry entry = library->find_function(name))
            return Route{entry, step};
    }
    return Route{};
}

Route resolve_constructor(std::string_view class_name) {
    for (LibraryId id : kConstructorChain) {
        const NativeLibrary* library = native_library(id);
        if (!library || !library->find_constructor)
            continue;
        if (NativeEntry entry = library->find_constructor(class_name))
            return Route{entry, 0};
    }
    return Route{};
}

TevoCoreError named_not_implemented() {
    return TevoCoreError::runtime("named call arguments are not implemented for native functions");
}

} // namespace

Result<Value> call_native_function(Runtime& runtime, Symbol name, CallArguments arguments) {
    if (const EntryRoute* described = ModuleIndex::get().function(name)) {
        if (described->named == NamedArguments::Refused && !arguments.named.empty())
            return named_not_implemented();
        NativeCall call{runtime, name.view(), {}, nullptr, nullptr, arguments};
        return described->entry(call);
    }
    thread_local SymbolRoutes routes;
    Route route = routes.get(name, [&] { return resolve_function(name.view()); });
    bool named = !arguments.named.empty();
    if (named && (!route.entry || route.step >= kTakesNamed))
        return named_not_implemented();
    if (!route.entry)
        return TevoCoreError::runtime(fmt::format("unsupported native function '{}'", name.view()));
    NativeCall call{runtime, name.view(), {}, nullptr, nullptr, arguments};
    return route.entry(call);
}

NativeAnswer construct_builtin_object(Runtime& runtime, std::string_view class_name,
                                      CallArguments& arguments) {
    Symbol name = Symbol::find(class_name);
    if (const ClassRoutes* described = ModuleIndex::get().class_routes(name)) {
        if (!described->constructor)
            return std::nullopt;
        NativeCall call{runtime, {}, class_name, nullptr, nullptr, arguments};
        return described->constructor(call);
    }
    thread_local SymbolRoutes routes;
    auto resolve = [&] { return resolve_constructor(class_name); };
    Route route = name ? routes.get(name, resolve) : resolve();
    if (!route.entry)
        return std::nullopt;
    NativeCall call{runtime, {}, class_name, nullptr, nullptr, arguments};
    return route.entry(call);
}

} // namespace tevo::stdlib
