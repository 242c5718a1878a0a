#pragma once

// The names every global scope starts with: what the runtime binds
// (install_builtins, define_file_const) and what the validator and the
// binding-depth pass take as declared. One list, so the three agree.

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
};

struct GlobalName {
    std::string_view name;
    GlobalKind kind;
};

// In the order the runtime binds them.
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
};

} // namespace tevo
