#pragma once

// The functions of std/string. Each is called with a count of arguments
// that its row in the library's table allows and converts them itself, from
// left to right.

#include "runtime/stdlib/sdk/module_runtime.h"

namespace tevo::stdlib::string {

using Function = Result<Value> (*)(ModuleRuntime& runtime, Positional& arguments);

// Plain text functions.
Result<Value> join(ModuleRuntime& runtime, Positional& arguments);
Result<Value> substr(ModuleRuntime& runtime, Positional& arguments);
Result<Value> trim(ModuleRuntime& runtime, Positional& arguments);
Result<Value> chomp(ModuleRuntime& runtime, Positional& arguments);
Result<Value> pad(ModuleRuntime& runtime, Positional& arguments);
Result<Value> contains(ModuleRuntime& runtime, Positional& arguments);
Result<Value> starts_with(ModuleRuntime& runtime, Positional& arguments);
Result<Value> ends_with(ModuleRuntime& runtime, Positional& arguments);
Result<Value> chr(ModuleRuntime& runtime, Positional& arguments);
Result<Value> ord(ModuleRuntime& runtime, Positional& arguments);
Result<Value> quotemeta(ModuleRuntime& runtime, Positional& arguments);

// Formatting.
Result<Value> sprint(ModuleRuntime& runtime, Positional& arguments);

// Searching, splitting and replacing.
Result<Value> index(ModuleRuntime& runtime, Positional& arguments);
Result<Value> rindex(ModuleRuntime& runtime, Positional& arguments);
Result<Value> search(ModuleRuntime& runtime, Positional& arguments);
Result<Value> matches(ModuleRuntime& runtime, Positional& arguments);
Result<Value> replace(ModuleRuntime& runtime, Positional& arguments);
Result<Value> split(ModuleRuntime& runtime, Positional& arguments);
Result<Value> pattern_to_regexp(ModuleRuntime& runtime, Positional& arguments);

// Naming styles.
Result<Value> title(ModuleRuntime& runtime, Positional& arguments);
Result<Value> snake(ModuleRuntime& runtime, Positional& arguments);
Result<Value> kebab(ModuleRuntime& runtime, Positional& arguments);
Result<Value> camel(ModuleRuntime& runtime, Positional& arguments);

} // namespace tevo::stdlib::string
