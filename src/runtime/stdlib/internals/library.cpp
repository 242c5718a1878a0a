// The export table of std/internals and the checks every one of its
// functions makes before it runs: no named arguments, and a count of
// positional arguments its row allows.

#include "runtime/collection/common.h"
#include "runtime/stdlib/internals/internals.h"

namespace tevo::stdlib::internals {

namespace {

using Function = Result<Value> (*)(Runtime&, Positional&);

template <Function F, size_t Minimum, size_t Maximum = Minimum>
Result<Value> checked(NativeCall& call) {
    if (!call.named().empty())
        return TevoCoreError::runtime(
            "named call arguments are not implemented for native functions");
    if constexpr (Minimum == Maximum)
        TRY(collection::common::require_arity(call.name, call.positional(), Minimum));
    else
        TRY(collection::common::require_arity_range(call.name, call.positional(), Minimum,
                                                    Maximum));
    return F(call.runtime, call.positional());
}

// Native names; the converters carry the module path before their export
// name, and "to_string" is reached only through the global builtin and
// std/string.
constexpr NativeFunctionRow kFunctions[] = {
    {"class_name", checked<class_name, 1>},
    {"classof", checked<classof, 1>},
    {"object_slots", checked<object_slots, 1>},
    {"ansi_esc", checked<ansi_esc, 0>},
    {"ref_id", checked<ref_id, 1>},
    {"setprop", checked<setprop, 2>},
    {"setupperprop", checked<setupperprop, 3>},
    {"getprop", checked<getprop, 1>},
    {"getupperprop", checked<getupperprop, 2>},
    {"make_instance", checked<make_instance, 1, 2>},
    {"load_module", checked<load_module, 1, 2>},
    {"to_binary", checked<to_binary, 1>},
    {"to_string", checked<to_string, 1>},
    {"std/internals.to_String", checked<to_String, 1>},
    {"std/internals.to_Number", checked<to_Number, 1>},
    {"std/internals.to_Boolean", checked<to_Boolean, 1>},
    {"std/internals.to_Regexp", checked<to_Regexp, 1>},
    {"std/internals.to_Regexp_with_flags", checked<to_Regexp_with_flags, 2>},
};

constexpr std::string_view kConverterPrefix = "std/internals.";

ExportTable exports(std::string_view) {
    ExportTable table;
    for (const NativeFunctionRow& row : kFunctions) {
        if (row.name == "to_string")
            continue;
        std::string_view export_name = row.name;
        if (export_name.starts_with(kConverterPrefix))
            export_name.remove_prefix(kConverterPrefix.size());
        export_function(table, export_name, row.name);
    }
    return table;
}

NativeEntry find_function(std::string_view name) {
    return find_row(kFunctions, name);
}

} // namespace

const NativeLibrary library = {
    .exports = exports,
    .find_function = find_function,
};

} // namespace tevo::stdlib::internals
