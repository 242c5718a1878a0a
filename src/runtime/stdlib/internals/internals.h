#pragma once

// std/internals: class and slot inspection, identity texts, dynamic-scope
// properties, instances without `__build__`, module exports as data, and
// the conversions behind the language's conversion protocol. It also serves
// the global `to_binary` and `to_string`.

#include "runtime/stdlib/sdk/code_runtime.h"
#include "runtime/stdlib/sdk/module.h"

#include <span>

namespace tevo::stdlib::internals {

std::span<const ImportPath> import_paths();

// The functions, each given arguments of a count its row allows.
Result<Value> class_name(CodeRuntime& runtime, Positional& arguments);
Result<Value> classof(CodeRuntime& runtime, Positional& arguments);
Result<Value> object_slots(CodeRuntime& runtime, Positional& arguments);
Result<Value> ref_id(CodeRuntime& runtime, Positional& arguments);
Result<Value> make_instance(CodeRuntime& runtime, Positional& arguments);
Result<Value> load_module(CodeRuntime& runtime, Positional& arguments);

Result<Value> ansi_esc(CodeRuntime& runtime, Positional& arguments);
Result<Value> getprop(CodeRuntime& runtime, Positional& arguments);
Result<Value> setprop(CodeRuntime& runtime, Positional& arguments);
Result<Value> getupperprop(CodeRuntime& runtime, Positional& arguments);
Result<Value> setupperprop(CodeRuntime& runtime, Positional& arguments);

Result<Value> to_binary(CodeRuntime& runtime, Positional& arguments);
Result<Value> to_string(CodeRuntime& runtime, Positional& arguments);
Result<Value> to_String(CodeRuntime& runtime, Positional& arguments);
Result<Value> to_Number(CodeRuntime& runtime, Positional& arguments);
Result<Value> to_Boolean(CodeRuntime& runtime, Positional& arguments);
Result<Value> to_Regexp(CodeRuntime& runtime, Positional& arguments);
Result<Value> to_Regexp_with_flags(CodeRuntime& runtime, Positional& arguments);

} // namespace tevo::stdlib::internals
