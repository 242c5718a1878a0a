#pragma once

// The by-name dispatchers through which the evaluator and the object model
// reach native functions, native class constructors, static methods and
// the methods of native objects. Each finds the name in the modules' rows
// (module_index.h) and answers with its entry's result, or with nothing
// when no row takes the name.

#include "runtime/runtime.h"

#include <optional>
#include <string>
#include <string_view>

namespace tevo::stdlib {

using NativeAnswer = std::optional<Result<Value>>;

// A native function, by its native name. Named arguments reach only the
// entries whose rows take them.
Result<Value> call_native_function(Runtime& runtime, Symbol name, CallArguments arguments);

// An object of a native library class (Path, Time, JSON ...); nothing when
// no module constructs the class.
NativeAnswer construct_builtin_object(Runtime& runtime, std::string_view class_name,
                                      CallArguments& arguments);

// A method of a native object (its class name and its state, the object's
// base value). The arguments are taken only when the answer is a
// library's.
NativeAnswer call_builtin_object_method(Runtime& runtime, const Value& object, Symbol class_name,
                                        const Value& state, MethodName method,
                                        CallArguments& arguments);
bool has_builtin_object_method(Symbol class_name, MethodName method);

// A static method of a native class value, with and without named
// arguments.
NativeAnswer call_builtin_class_method_named(Runtime& runtime, Symbol class_name, MethodName method,
                                             CallArguments& arguments);
NativeAnswer call_builtin_class_method(Runtime& runtime, Symbol class_name, MethodName method,
                                       CallArguments& arguments);
bool has_builtin_class_method(Symbol class_name, MethodName method);

// A Path object naming a file of the system (the value of `__FILE__`).
Value make_path_object(Runtime& runtime, std::string path);

} // namespace tevo::stdlib
