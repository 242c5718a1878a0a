#pragma once

// What the core asks of the native library, the one way it reaches it: the
// library sits above the core and answers through this interface, which
// each runtime holds (EvalRuntime::native_library). A `NativeAnswer` is
// empty when no module takes the name, so the caller goes on with its own
// rules. The runtime it is given is always a whole `Runtime`
// (Runtime::of).

#include "common/capability.h"
#include "common/function_ref.h"
#include "common/result.h"
#include "runtime/object/object_runtime.h"
#include "runtime/value/call_arguments.h"
#include "runtime/value/environment.h"
#include "runtime/value/value.h"

#include <optional>
#include <string>
#include <string_view>

namespace tevo {

class EvalRuntime;

using NativeAnswer = std::optional<Result<Value>>;

class NativeLibrary : public NativeMethods {
public:
    // A native function, by its native name.
    virtual Result<Value> call_function(EvalRuntime& runtime, Symbol name,
                                        CallArguments arguments) const = 0;

    // An object of a native class (Path, Time, JSON ...). The arguments are
    // taken only when the answer is the library's.
    virtual NativeAnswer construct_object(EvalRuntime& runtime, std::string_view class_name,
                                          CallArguments& arguments) const = 0;

    // A method of a native object: its class name and its state (the
    // object's base value).
    virtual NativeAnswer call_object_method(EvalRuntime& runtime, const Value& object,
                                            Symbol class_name, const Value& state,
                                            MethodName method, CallArguments& arguments) const = 0;

    // A static method of a native class value. Named arguments reach only a
    // method that takes them; any other call given some fails as every
    // method refusing them does, before the method is looked for further.
    virtual NativeAnswer call_class_method(EvalRuntime& runtime, Symbol class_name,
                                           MethodName method, CallArguments& arguments) const = 0;

    // Whether a denied capability hides the import path (a module file's
    // too), as if it did not exist.
    virtual bool hides_module(std::string_view path,
                              FunctionRef<bool(Capability capability)> is_denied) const = 0;

    // A new export table for a native import path; nothing for any other.
    virtual std::optional<ExportTable> load_module(std::string_view path) const = 0;

    // The value naming a file of the system, as `__FILE__` holds it.
    virtual Value file_value(EvalRuntime& runtime, std::string path) const = 0;

protected:
    ~NativeLibrary() = default;
};

} // namespace tevo
