#pragma once

// Path objects as every module taking a file argument sees them: making
// one, telling one apart, and reading the path out of one or a String.
// None of them touches the file named.

#include "runtime/value/value.h"

#include <string>

namespace tevo::stdlib {

// A Path object: an object of a class made for it alone, named Path, with
// one declared String field `path` and the path text as its base value.
// A path that is not valid UTF-8 shows its text with U+FFFD in place of
// each invalid sequence, and keeps its exact bytes in a slot scripts do
// not see, so that file-system calls still reach the file it names.
Value path_object(std::string path);

// Whether the value is an object of a class named Path.
bool is_path_object(const Value& value);

// The path a value names: a String's text, the path of an object of a
// class named Path (its `path` field, or its exact bytes while that field
// still shows them; the empty path when the field holds no String), and
// the plain text form of anything else.
std::string path_buf_from_value(const Value& value);

// The path a Path object's own methods work on: the text of its state
// (its base value), or its exact bytes while the state shows them.
std::string stored_path(const Value& object, const Value& state);

} // namespace tevo::stdlib
