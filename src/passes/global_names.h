#pragma once

// The names a program may read without declaring them: those every global
// scope starts with, which the runtime binds (install_builtins,
// define_file_const) and the validator and the binding-depth pass take as
// declared; and those bound elsewhere, which the validator accepts wherever
// they are read. One list, so the three agree.

#include <cstdint>
#include <string_view>

namespace tevo {

enum class GlobalKind : uint8_t {
    NativeClass,    // a native class value carrying its own name
    ExceptionClass, // the user class Exception
    DebugLevel,     // DEBUG: the runtime's debug level
    NativeFunction, // a native function of that native name
    GlobalDict,     // __global__: a fresh Dict per scope
    System,         // __system__
    File,           // __file__, bound by define_file_const
    // Not in the global scope; the validator accepts them anywhere.
    InternalsFunction, // bound only where std/internals is imported
    ArgumentCount,     // __argc__, bound in every call scope
};

// Whether every global scope starts with the name.
constexpr bool is_bound_globally(GlobalKind kind) {
    return kind != GlobalKind::InternalsFunction && kind != GlobalKind::ArgumentCount;
}

struct GlobalName {
    std::string_view name;
    GlobalKind kind;
};

// The global ones in the order the runtime binds them, then the others.
// std/internals also exports to_binary and to_string, which are global.
inline constexpr GlobalName kGlobalNames[] = {
    {"Any", GlobalKind::NativeClass},
    {"Class", GlobalKind::NativeClass},
    {"Null", GlobalKind::NativeClass},
    {"Object", GlobalKind::NativeClass},
    {"Collection", GlobalKind::NativeClass},
    {"Boolean", GlobalKind::NativeClass},
    {"Number", GlobalKind::NativeClass},
    {"String", GlobalKind::NativeClass},
    {"BinaryString", GlobalKind::NativeClass},
    {"Regexp", GlobalKind::NativeClass},
    {"Function", GlobalKind::NativeClass},
    {"Pair", GlobalKind::NativeClass},
    {"PairList", GlobalKind::NativeClass},
    {"Array", GlobalKind::NativeClass},
    {"Bag", GlobalKind::NativeClass},
    {"Set", GlobalKind::NativeClass},
    {"Dict", GlobalKind::NativeClass},
    {"ExhaustedException", GlobalKind::NativeClass},
    {"TypeException", GlobalKind::NativeClass},
    {"CancelledException", GlobalKind::NativeClass},
    {"TimeoutException", GlobalKind::NativeClass},
    {"ChannelClosedException", GlobalKind::NativeClass},
    {"AssertionException", GlobalKind::NativeClass},
    {"Exception", GlobalKind::ExceptionClass},
    {"DEBUG", GlobalKind::DebugLevel},
    {"to_binary", GlobalKind::NativeFunction},
    {"to_string", GlobalKind::NativeFunction},
    {"__global__", GlobalKind::GlobalDict},
    {"__system__", GlobalKind::System},
    {"__file__", GlobalKind::File},
    {"ref_id", GlobalKind::InternalsFunction},
    {"setprop", GlobalKind::InternalsFunction},
    {"getprop", GlobalKind::InternalsFunction},
    {"ansi_esc", GlobalKind::InternalsFunction},
    {"class_name", GlobalKind::InternalsFunction},
    {"object_slots", GlobalKind::InternalsFunction},
    {"make_instance", GlobalKind::InternalsFunction},
    {"__argc__", GlobalKind::ArgumentCount},
};

} // namespace tevo
