// The rows of std/internals and the check every one of its functions
// makes before it runs: a count of positional arguments its row allows.

#include "runtime/stdlib/internals/internals.h"
#include "runtime/stdlib/sdk/arguments.h"

namespace tevo::stdlib::internals {

namespace {

using Function = Result<Value> (*)(CodeRuntime&, Positional&);

template <Function F, size_t Minimum, size_t Maximum = Minimum>
Result<Value> checked(NativeCall& call) {
    if constexpr (Minimum == Maximum)
        TRY(expect_count(call.name, call.positional().size(), Minimum));
    else
        TRY(expect_count_between(call.name, call.positional().size(), Minimum, Maximum));
    CodeRuntime runtime(call.runtime);
    return F(runtime, call.positional());
}

// Native names; the converters carry the module path before their export
// name, and "to_string" is reached only through the global builtin and
// std/string.
constexpr FunctionRow kFunctions[] = {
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
    {.name = "to_string", .entry = checked<to_string, 1>, .exported = false},
    {.name = "std/internals.to_String", .entry = checked<to_String, 1>, .exported_as = "to_String"},
    {.name = "std/internals.to_Number", .entry = checked<to_Number, 1>, .exported_as = "to_Number"},
    {.name = "std/internals.to_Boolean",
     .entry = checked<to_Boolean, 1>,
     .exported_as = "to_Boolean"},
    {.name = "std/internals.to_Regexp", .entry = checked<to_Regexp, 1>, .exported_as = "to_Regexp"},
    {.name = "std/internals.to_Regexp_with_flags",
     .entry = checked<to_Regexp_with_flags, 2>,
     .exported_as = "to_Regexp_with_flags"},
};

constexpr ImportPath kPaths[] = {{.path = "std/internals", .functions = kFunctions}};

} // namespace

std::span<const ImportPath> import_paths() {
    return kPaths;
}

} // namespace tevo::stdlib::internals
