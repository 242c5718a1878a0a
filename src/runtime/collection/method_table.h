#pragma once

// How the method families of the collection kinds are laid out: one table
// per kind from method name to the function that carries it out.

#include "runtime/collection/common.h"
#include "runtime/collection/method_sites.h"
#include "runtime/value/array_items.h"

#include <absl/container/flat_hash_map.h>
#include <span>
#include <string_view>

namespace tevo::collection {

struct MethodCall {
    ScriptCalls& runtime;
    // The collection itself, changed in place by the changing methods.
    Value& receiver;
    std::string_view name;
    std::span<Value> arguments;
};

using MethodTable = absl::flat_hash_map<std::string_view, MethodFunction>;

const MethodTable& array_methods();
const MethodTable& set_methods();
const MethodTable& bag_methods();
const MethodTable& dict_methods();
const MethodTable& pairlist_methods();
const MethodTable& pair_methods();

// Runs the method of the table by that name, or fails with the thrown
// error "unsupported {} method '{}'" (kind word, name).
Result<Value> call_from_table(const MethodTable& table, std::string_view kind_word,
                              MethodCall& call);

// The Array method of that name on an Array of the given elements: how
// Sets and Bags sort.
Result<Value> call_array_method_on(ScriptCalls& runtime, ArrayItems items, std::string_view name,
                                   std::span<Value> arguments);

} // namespace tevo::collection
