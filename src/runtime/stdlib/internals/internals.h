#pragma once

// std/internals: class and slot inspection, identity texts, dynamic-scope
// properties, instances without `__build__`, module exports as data, and
// the conversions behind the language's conversion protocol. It also serves
// the global `to_binary` and `to_string`.

#include "runtime/stdlib/sdk/module.h"

#include <span>

namespace tevo::stdlib::internals {

std::span<const ImportPath> import_paths();

// The functions, each given arguments of a count its row allows.
Result<Value> class_name(ModuleRuntime& runtime, Positional& arguments);
Result<Value> classof(ModuleRuntime& runtime, Positional& arguments);
Result<Value> object_slots(ModuleRuntime& runtime, Positional& arguments);
Result<Value> ref_id(ModuleRuntime& runtime, Positional& arguments);
Result<Value> make_instance(ModuleRuntime& runtime, Positional& arguments);
Result<Value> load_module(ModuleRuntime& runtime, Positional& arguments);

Result<Value> ansi_esc(ModuleRuntime& runtime, Positional& arguments);
Result<Value> getprop(ModuleRuntime& runtime, Positional& arguments);
Result<Value> setprop(ModuleRuntime& runtime, Positional& arguments);
Result<Value> getupperprop(ModuleRuntime& runtime, Positional& arguments);
Result<Value> setupperprop(ModuleRuntime& runtime, Positional& arguments);

Result<Value> to_binary(ModuleRuntime& runtime, Positional& arguments);
Result<Value> to_string(ModuleRuntime& runtime, Positional& arguments);
Result<Value> to_String(ModuleRuntime& runtime, Positional& arguments);
Result<Value> to_Number(ModuleRuntime& runtime, Positional& arguments);
Result<Value> to_Boolean(ModuleRuntime& runtime, Positional& arguments);
Result<Value> to_Regexp(ModuleRuntime& runtime, Positional& arguments);
Result<Value> to_Regexp_with_flags(ModuleRuntime& runtime, Positional& arguments);

} // namespace tevo::stdlib::internals
