#pragma once

// The functions of std/string. Each is called with a count of arguments
// that its row in the library's table allows and converts them itself, from
// left to right.

#include "runtime/runtime.h"

namespace tevo::stdlib::string {

using Function = Result<Value> (*)(Runtime& runtime, Positional& arguments);

// Plain text functions.
Result<Value> join(Runtime& runtime, Positional& arguments);
Result<Value> substr(Runtime& runtime, Positional& arguments);
Result<Value> trim(Runtime& runtime, Positional& arguments);
Result<Value> chomp(Runtime& runtime, Positional& arguments);
Result<Value> pad(Runtime& runtime, Positional& arguments);
Result<Value> contains(Runtime& runtime, Positional& arguments);
Result<Value> starts_with(Runtime& runtime, Positional& arguments);
Result<Value> ends_with(Runtime& runtime, Positional& arguments);
Result<Value> chr(Runtime& runtime, Positional& arguments);
Result<Value> ord(Runtime& runtime, Positional& arguments);
Result<Value> quotemeta(Runtime& runtime, Positional& arguments);

// Formatting.
Result<Value> sprint(Runtime& runtime, Positional& arguments);

// Searching, splitting and replacing.
Result<Value> index(Runtime& runtime, Positional& arguments);
Result<Value> rindex(Runtime& runtime, Positional& arguments);
Result<Value> search(Runtime& runtime, Positional& arguments);
Result<Value> matches(Runtime& runtime, Positional& arguments);
Result<Value> replace(Runtime& runtime, Positional& arguments);
Result<Value> split(Runtime& runtime, Positional& arguments);
Result<Value> pattern_to_regexp(Runtime& runtime, Positional& arguments);

// Naming styles.
Result<Value> title(Runtime& runtime, Positional& arguments);
Result<Value> snake(Runtime& runtime, Positional& arguments);
Result<Value> kebab(Runtime& runtime, Positional& arguments);
Result<Value> camel(Runtime& runtime, Positional& arguments);

} // namespace tevo::stdlib::string
