// Native functions, constructors, static methods and the methods of native
// objects, reached by name through the modules' rows.

#include "runtime/stdlib/registry/library.h"

#include "runtime/collection/common.h"
#include "runtime/runtime.h"
#include "runtime/stdlib/registry/module_index.h"
#include "runtime/stdlib/sdk/path_values.h"

#include <array>
#include <fmt/format.h>

namespace tevo::stdlib {

namespace {

const ClassRoutes* described_class(Symbol class_name) {
    return ModuleIndex::get().class_routes(class_name);
}

const EntryRoute* described_method(const MethodRoutes& routes, MethodName method) {
    // A name looked up before the class's tables interned its rows' names
    // carries no symbol yet; they exist by now, so look once more.
    Symbol name = method.symbol ? method.symbol : Symbol::find(method.text);
    if (!name)
        return nullptr;
    auto found = routes.find(name);
    return found == routes.end() ? nullptr : &found->second;
}

// A native object's class rows and the row of one of its methods.
struct ObjectMethod {
    const ClassRoutes* described = nullptr;
    const EntryRoute* route = nullptr;
};

ObjectMethod find_object_method(Symbol class_name, MethodName method) {
    const ClassRoutes* described = described_class(class_name);
    return {described, described ? described_method(described->methods(), method) : nullptr};
}

// The same, kept per thread by class and method name: a program calls the
// same few methods of the same few native classes over and over, and the
// index never changes once built. A name without a symbol is looked up.
ObjectMethod object_method(Symbol class_name, MethodName method) {
    struct Entry {
        Symbol class_name;
        Symbol method;
        ObjectMethod found;
    };
    static constexpr size_t kEntries = 64;
    static thread_local std::array<Entry, kEntries> cache{};
    if (!class_name || !method.symbol)
        return find_object_method(class_name, method);
    Entry& entry = cache[(class_name.id() * 31 + method.symbol.id()) & (kEntries - 1)];
    if (entry.class_name != class_name || entry.method != method.symbol)
        entry = {class_name, method.symbol, find_object_method(class_name, method)};
    return entry.found;
}

// The refusal of a name the class's rows do not list, when they refuse it.
NativeAnswer refuse_unlisted(Unlisted unlisted, const ClassRows& rows, std::string_view method) {
    if (unlisted == Unlisted::PassedOn)
        return std::nullopt;
    if (rows.unlisted_text.empty())
        return unsupported_method(unlisted, method, rows.name);
    return unlisted_refusal(unlisted, fmt::format(fmt::runtime(rows.unlisted_text), method));
}

// Out of line, so that the message's formatting buffer takes no room in
// the frame of every native call: code that evals code nests those frames.
[[gnu::cold, gnu::noinline]] TevoCoreError unsupported_function(Symbol name) {
    return TevoCoreError::runtime(fmt::format("unsupported native function '{}'", name.view()));
}

class StandardLibrary final : public NativeLibrary {
public:
    Result<Value> call_function(EvalRuntime& runtime, Symbol name,
                                CallArguments arguments) const override {
        const EntryRoute* route = ModuleIndex::get().function(name);
        if (!arguments.named.empty() && (!route || route->named == NamedArguments::Refused))
            return TevoCoreError::runtime(
                "named call arguments are not implemented for native functions");
        if (!route)
            return unsupported_function(name);
        NativeRuntime native_runtime(Runtime::of(runtime));
        NativeCall call{native_runtime, name.view(), {}, nullptr, nullptr, arguments, route->datum};
        return route->entry(call);
    }

    NativeAnswer construct_object(EvalRuntime& runtime, std::string_view class_name,
                                  CallArguments& arguments) const override {
        // The index interns its class names when it is built: build it first.
        const ModuleIndex& index = ModuleIndex::get();
        const ClassRoutes* described = index.class_routes(Symbol::find(class_name));
        if (!described || !described->constructor())
            return std::nullopt;
        NativeRuntime native_runtime(Runtime::of(runtime));
        NativeCall call{native_runtime, {}, class_name, nullptr, nullptr, arguments};
        return described->constructor()(call);
    }

    NativeAnswer call_object_method(EvalRuntime& runtime, const Value& object, Symbol class_name,
                                    const Value& state, MethodName method,
                                    CallArguments& arguments) const override {
        auto [described, route] = object_method(class_name, method);
        if (!described)
            return std::nullopt;
        NativeRuntime native_runtime(Runtime::of(runtime));
        NativeCall call{native_runtime, method.text, class_name.view(), &object, &state, arguments};
        if (route) {
            if (route->named == NamedArguments::Refused)
                if (Result<void> refused =
                        collection::common::refuse_named(method.text, arguments.named);
                    refused.is_error())
                    return refused.release_error();
            call.datum = route->datum;
            return route->entry(call);
        }
        if (NativeEntry other = described->other_methods())
            return other(call);
        return refuse_unlisted(described->rows().unlisted_methods, described->rows(), method.text);
    }

    bool has_object_method(Symbol class_name, MethodName method) const override {
        return object_method(class_name, method).route != nullptr;
    }

    NativeAnswer call_class_method(EvalRuntime& runtime, Symbol class_name, MethodName method,
                                   CallArguments& arguments) const override {
        const ClassRoutes* described = described_class(class_name);
        const EntryRoute* route =
            described ? described_method(described->static_methods(), method) : nullptr;
        NamedArguments named =
            route ? route->named
            : described && described->rows().unlisted_static_methods != Unlisted::PassedOn
                ? described->rows().unlisted_static_named
                : NamedArguments::Refused;
        if (named == NamedArguments::Refused)
            if (Result<void> refused =
                    collection::common::refuse_named(method.text, arguments.named);
                refused.is_error())
                return refused.release_error();
        if (!route)
            return described ? refuse_unlisted(described->rows().unlisted_static_methods,
                                               described->rows(), method.text)
                             : std::nullopt;
        NativeRuntime native_runtime(Runtime::of(runtime));
        NativeCall call{native_runtime, method.text, class_name.view(), nullptr,
                        nullptr,        arguments,   route->datum};
        return route->entry(call);
    }

    bool has_class_method(Symbol class_name, MethodName method) const override {
        const ClassRoutes* described = described_class(class_name);
        return described && described_method(described->static_methods(), method);
    }

    bool hides_module(std::string_view path,
                      FunctionRef<bool(Capability)> is_denied) const override {
        return ModuleIndex::get().hides(path, is_denied);
    }

    std::optional<ExportTable> load_module(std::string_view path) const override {
        if (const ImportPath* described = ModuleIndex::get().import_path(path))
            return exports_of(*described);
        return std::nullopt;
    }

    Value file_value(EvalRuntime& runtime, std::string path) const override {
        return path_object(std::move(path));
    }
};

} // namespace

const NativeLibrary& native_library() {
    static const StandardLibrary library;
    return library;
}

} // namespace tevo::stdlib
