// The names every global scope starts with, and the system table.

#include "common/names.h"
#include "common/utf8.h"
#include "passes/global_names.h"
#include "runtime/eval/native_library.h"
#include "runtime/object/object.h"
#include "runtime/platform/paths.h"
#include "runtime/runtime_inner.h"
#include "runtime/value/records.h"

namespace tevo {

namespace {

// The global class Exception: four plain fields, no methods.
Value exception_class() {
    // Built anew at each call, so every scope that gets the built-ins has an Exception class
    // object of its own.
    auto klass = Ref<UserClassValue>::make();
    klass->name = names().exception;
    for (std::string_view field : {"message", "file", "line", "code"}) {
        FieldSpec spec;
        spec.name = Symbol::intern(field);
        klass->fields.push_back(spec);
    }
    return Value::from(Kind::UserClass, std::move(klass));
}

} // namespace

void Runtime::install_builtins(const EnvRef& scope) {
    for (const GlobalName& global : kGlobalNames) {
        Value value;
        switch (global.kind) {
        case GlobalKind::NativeClass: value = Value::builtin_class(global.name); break;
        case GlobalKind::ExceptionClass: value = exception_class(); break;
        case GlobalKind::DebugLevel: value = Value::number(debug_level()); break;
        case GlobalKind::NativeFunction: value = make_native_function(global.name); break;
        // A new buffer for each scope, so what one scope stores in its dictionary does not show in
        // another's.
        case GlobalKind::GlobalDict: value = make_dict(Kind::Dict, new DictBuffer()); break;
        case GlobalKind::System: value = current_system_value(); break;
        // `continue` skips the definition below, so the name stays unbound until define_file_const
        // runs for this scope.
        case GlobalKind::File: continue; // define_file_const binds it
        case GlobalKind::InternalsFunction:
        case GlobalKind::ArgumentCount: continue; // bound where they apply
        }
        // Only the global dictionary is defined as mutable; every other name bound here is a
        // constant.
        bool is_mutable = global.kind == GlobalKind::GlobalDict;
        scope->define_with_storage(Symbol::intern(global.name), std::move(value), is_mutable,
                                   false);
    }
}

// Takes a snapshot: the module roots and denials are read now, and a table handed out earlier
// keeps the values it was made with.
Value Runtime::current_system_value() {
    auto* table = new DictBuffer();
    // The value is read-only from the start, so the entries are filled in through the `table`
    // pointer kept from before it was wrapped.
    Value system = make_dict(Kind::ReadOnlyDict, table);
    auto& entries = table->entries;
    entries["runtime"] = Value::string("tevo-core");
    entries["language_version"] = Value::number(0);
    entries["runtime_version"] = Value::string("0.6.0");
    entries["platform"] = Value::string("linux");
    std::vector<Value> roots;
    // Decoding lossily and encoding again makes each root valid UTF-8. A path with other bytes is
    // therefore altered here and may no longer name its directory.
    for (const auto& root : inner().module_roots)
        roots.push_back(Value::string(utf8::encode(utf8::decode_lossy(root.string()))));
    entries["inc"] = make_array(Kind::ReadOnlyArray, std::move(roots));
    for (const auto& [capability, name] : kCapabilities) {
        // Perl is reported as denied whatever the policy says. The others follow is_denied, so the
        // capability named fs gives the key deny_fs, true while fs is denied.
        bool denied = capability == Capability::perl || is_denied(capability);
        entries["deny_" + std::string(name)] = Value::boolean(denied);
    }
    return system;
}

void Runtime::define_file_const(const EnvRef& scope, std::optional<std::string_view> source_file,
                                bool absolute) {
    Value file;
    // The name is bound in every case; without a source file, with an empty one, with fs denied,
    // or with a name that starts with `<`, it holds a default Value instead of a file.
    if (source_file && !source_file->empty() && !is_denied(Capability::fs) &&
        !source_file->starts_with("<")) {
        std::string path(*source_file);
        // Only a relative path is changed: with the working directory /w, lib/a becomes /w/lib/a.
        // The parts are just joined, so ./a becomes /w/./a.
        if (absolute && !path.starts_with("/"))
            path = platform::cwd_path() + "/" + path;
        file = native_library().file_value(*this, std::move(path));
    }
    scope->define_with_storage(names().file, std::move(file), false, false);
}

} // namespace tevo
