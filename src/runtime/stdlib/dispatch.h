#pragma once

// The by-name dispatchers through which the object model reaches native
// classes and the objects of native library modules. Each answers with a
// result, or with nothing when the name is not one a module knows.

#include "runtime/runtime.h"

#include <optional>
#include <string_view>

namespace tevo::stdlib {

using NativeAnswer = std::optional<Result<Value>>;

// A method of a native object (its class name and its state, the object's
// base value). Each takes its arguments only when the answer is a module's.
NativeAnswer call_builtin_object_method(Runtime& runtime, const Value& object,
                                        std::string_view class_name, const Value& state,
                                        std::string_view method, CallArguments& arguments);
bool has_builtin_object_method(std::string_view class_name, std::string_view method);

// A static method of a native class value, with and without named
// arguments.
NativeAnswer call_builtin_class_method_named(Runtime& runtime, std::string_view class_name,
                                             std::string_view method, CallArguments& arguments);
NativeAnswer call_builtin_class_method(Runtime& runtime, std::string_view class_name,
                                       std::string_view method, Positional& positional);
bool has_builtin_class_method(std::string_view class_name, std::string_view method);

// An object of a native library class (Path, Time, JSON ...).
Result<Value> construct_builtin_object(Runtime& runtime, std::string_view class_name,
                                       CallArguments arguments);

} // namespace tevo::stdlib
