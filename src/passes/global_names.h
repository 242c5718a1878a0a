#pragma once

// The names every global scope starts with, as the runtime installs them
// (DEBUG and ExhaustedException included, so scripts may use them).

#include <string_view>

namespace tevo::passes {

inline constexpr std::string_view kGlobalNames[] = {
    "Any",
    "Class",
    "Null",
    "Object",
    "Collection",
    "Exception",
    "AssertionException",
    "TypeException",
    "CancelledException",
    "TimeoutException",
    "ChannelClosedException",
    "Array",
    "Dict",
    "PairList",
    "Set",
    "Bag",
    "Pair",
    "String",
    "BinaryString",
    "Number",
    "Boolean",
    "Regexp",
    "Function",
    "__file__",
    "__global__",
    "__system__",
    "DEBUG",
    "ExhaustedException",
};

// Builtin functions the runtime also binds in the global scope.
inline constexpr std::string_view kGlobalFunctions[] = {"to_binary", "to_string"};

} // namespace tevo::passes
