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
Result<Value> class_name(Runtime& runtime, Positional& arguments);
Result<Value> classof(Runtime& runtime, Positional& arguments);
Result<Value> object_slots(Runtime& runtime, Positional& arguments);
Result<Value> ref_id(Runtime& runtime, Positional& arguments);
Result<Value> make_instance(Runtime& runtime, Positional& arguments);
Result<Value> load_module(Runtime& runtime, Positional& arguments);

Result<Value> ansi_esc(Runtime& runtime, Positional& arguments);
Result<Value> getprop(Runtime& runtime, Positional& arguments);
Result<Value> setprop(Runtime& runtime, Positional& arguments);
Result<Value> getupperprop(Runtime& runtime, Positional& arguments);
Result<Value> setupperprop(Runtime& runtime, Positional& arguments);

Result<Value> to_binary(Runtime& runtime, Positional& arguments);
Result<Value> to_string(Runtime& runtime, Positional& arguments);
Result<Value> to_String(Runtime& runtime, Positional& arguments);
Result<Value> to_Number(Runtime& runtime, Positional& arguments);
Result<Value> to_Boolean(Runtime& runtime, Positional& arguments);
Result<Value> to_Regexp(Runtime& runtime, Positional& arguments);
Result<Value> to_Regexp_with_flags(Runtime& runtime, Positional& arguments);

} // namespace tevo::stdlib::internals
