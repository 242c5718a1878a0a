// Static methods of native classes and methods of native objects, reached
// by class name and method name through the modules' rows.

#include "runtime/collection/common.h"
#include "runtime/stdlib/dispatch.h"
#include "runtime/stdlib/module_index.h"

namespace tevo::stdlib {

namespace {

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
    const ClassRoutes* described = described_class(class_name);
    const EntryRoute* route = described ? static_route(*described, method) : nullptr;
    if (!route || route->named != NamedArguments::Passed)
        return std::nullopt;
    NativeCall call{runtime, method.text, class_name.view(), nullptr, nullptr, arguments};
    return route->entry(call);
}

NativeAnswer call_builtin_class_method(Runtime& runtime, Symbol class_name, MethodName method,
                                       CallArguments& arguments) {
    const ClassRoutes* described = described_class(class_name);
    const EntryRoute* route = described ? static_route(*described, method) : nullptr;
    if (!route)
        return std::nullopt;
    NativeCall call{runtime, method.text, class_name.view(), nullptr, nullptr, arguments};
    return route->entry(call);
}

bool has_builtin_class_method(Symbol class_name, MethodName method) {
    const ClassRoutes* described = described_class(class_name);
    return described && described_method(described->static_methods, method);
}

NativeAnswer call_builtin_object_method(Runtime& runtime, const Value& object, Symbol class_name,
                                        const Value& state, MethodName method,
                                        CallArguments& arguments) {
    const ClassRoutes* described = described_class(class_name);
    if (!described)
        return std::nullopt;
    NativeCall call{runtime, method.text, class_name.view(), &object, &state, arguments};
    if (const EntryRoute* route = described_method(described->methods, method)) {
        if (route->named == NamedArguments::Refused)
            if (Result<void> refused =
                    collection::common::refuse_named(method.text, arguments.named);
                refused.is_error())
                return refused.release_error();
        return route->entry(call);
    }
    if (described->other_methods)
        return described->other_methods(call);
    return std::nullopt;
}

bool has_builtin_object_method(Symbol class_name, MethodName method) {
    const ClassRoutes* described = described_class(class_name);
    return described && described_method(described->methods, method);
}

} // namespace tevo::stdlib
