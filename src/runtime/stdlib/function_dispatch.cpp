// Native functions and native class constructors, reached by name through
// the modules' rows.

#include "runtime/stdlib/dispatch.h"
#include "runtime/stdlib/module_index.h"

#include <fmt/format.h>

namespace tevo::stdlib {

Result<Value> call_native_function(Runtime& runtime, Symbol name, CallArguments arguments) {
    const EntryRoute* route = ModuleIndex::get().function(name);
    if (!arguments.named.empty() && (!route || route->named == NamedArguments::Refused))
        return TevoCoreError::runtime(
            "named call arguments are not implemented for native functions");
    if (!route)
        return TevoCoreError::runtime(fmt::format("unsupported native function '{}'", name.view()));
    NativeCall call{runtime, name.view(), {}, nullptr, nullptr, arguments};
    return route->entry(call);
}

NativeAnswer construct_builtin_object(Runtime& runtime, std::string_view class_name,
                                      CallArguments& arguments) {
    // The index interns its class names when it is built: build it first.
    const ModuleIndex& index = ModuleIndex::get();
    const ClassRoutes* described = index.class_routes(Symbol::find(class_name));
    if (!described || !described->constructor)
        return std::nullopt;
    NativeCall call{runtime, {}, class_name, nullptr, nullptr, arguments};
    return described->constructor(call);
}

} // namespace tevo::stdlib
