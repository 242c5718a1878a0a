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
Result<Value> class_name(NativeRuntime& runtime, Positional& arguments);
Result<Value> classof(NativeRuntime& runtime, Positional& arguments);
Result<Value> object_slots(NativeRuntime& runtime, Positional& arguments);
Result<Value> ref_id(NativeRuntime& runtime, Positional& arguments);
Result<Value> make_instance(NativeRuntime& runtime, Positional& arguments);
Result<Value> load_module(NativeRuntime& runtime, Positional& arguments);

Result<Value> ansi_esc(NativeRuntime& runtime, Positional& arguments);
Result<Value> getprop(NativeRuntime& runtime, Positional& arguments);
Result<Value> setprop(NativeRuntime& runtime, Positional& arguments);
Result<Value> getupperprop(NativeRuntime& runtime, Positional& arguments);
Result<Value> setupperprop(NativeRuntime& runtime, Positional& arguments);

Result<Value> to_binary(NativeRuntime& runtime, Positional& arguments);
Result<Value> to_string(NativeRuntime& runtime, Positional& arguments);
Result<Value> to_String(NativeRuntime& runtime, Positional& arguments);
Result<Value> to_Number(NativeRuntime& runtime, Positional& arguments);
Result<Value> to_Boolean(NativeRuntime& runtime, Positional& arguments);
Result<Value> to_Regexp(NativeRuntime& runtime, Positional& arguments);
Result<Value> to_Regexp_with_flags(NativeRuntime& runtime, Positional& arguments);

} // namespace tevo::stdlib::internals
