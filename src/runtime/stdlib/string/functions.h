#pragma once

// The functions of std/string. Each is called with a count of arguments
// that its row in the library's table allows and converts them itself, from
// left to right.

#include "runtime/stdlib/sdk/native_runtime.h"

namespace tevo::stdlib::string {

using Function = Result<Value> (*)(NativeRuntime& runtime, Positional& arguments);

// Plain text functions.
Result<Value> join(NativeRuntime& runtime, Positional& arguments);
Result<Value> substr(NativeRuntime& runtime, Positional& arguments);
Result<Value> trim(NativeRuntime& runtime, Positional& arguments);
Result<Value> chomp(NativeRuntime& runtime, Positional& arguments);
Result<Value> pad(NativeRuntime& runtime, Positional& arguments);
Result<Value> contains(NativeRuntime& runtime, Positional& arguments);
Result<Value> starts_with(NativeRuntime& runtime, Positional& arguments);
Result<Value> ends_with(NativeRuntime& runtime, Positional& arguments);
Result<Value> chr(NativeRuntime& runtime, Positional& arguments);
Result<Value> ord(NativeRuntime& runtime, Positional& arguments);
Result<Value> quotemeta(NativeRuntime& runtime, Positional& arguments);

// Formatting.
Result<Value> sprint(NativeRuntime& runtime, Positional& arguments);

// Searching, splitting and replacing.
Result<Value> index(NativeRuntime& runtime, Positional& arguments);
Result<Value> rindex(NativeRuntime& runtime, Positional& arguments);
Result<Value> search(NativeRuntime& runtime, Positional& arguments);
Result<Value> matches(NativeRuntime& runtime, Positional& arguments);
Result<Value> replace(NativeRuntime& runtime, Positional& arguments);
Result<Value> split(NativeRuntime& runtime, Positional& arguments);
Result<Value> pattern_to_regexp(NativeRuntime& runtime, Positional& arguments);

// Naming styles.
Result<Value> title(NativeRuntime& runtime, Positional& arguments);
Result<Value> snake(NativeRuntime& runtime, Positional& arguments);
Result<Value> kebab(NativeRuntime& runtime, Positional& arguments);
Result<Value> camel(NativeRuntime& runtime, Positional& arguments);

} // namespace tevo::stdlib::string
