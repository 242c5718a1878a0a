// The rows of std/marshal: its three functions and its two exception
// classes; dump and load serve the worker module too, as a service.

#include "runtime/stdlib/marshal/marshal.h"
#include "runtime/stdlib/marshal/marshal_library.h"
#include "runtime/stdlib/sdk/sdk.h"

#include <fmt/format.h>

namespace tevo::stdlib::marshal {

namespace {

// Only positional arguments are counted. Once this has returned without an error, the callers can
// read positional argument 0 with no check of their own.
Result<void> require_one_argument(const NativeCall& call) {
    size_t count = call.arguments.positional.size();
    if (count != 1)
        return TevoCoreError::thrown_exception(
            ExceptionClass::Type, fmt::format("{} expects 1 argument, got {}", call.name, count));
    return {};
}

Result<Value> dump(NativeCall& call) {
    TRY(require_one_argument(call));
    return Value::binary(TRY(dump_value(call.runtime, call.positional()[0])));
}

Result<Value> load(NativeCall& call) {
    TRY(require_one_argument(call));
    const Value& bytes = call.positional()[0];
    // A value of another kind is a Type exception, raised before the loader runs, so it is kept
    // apart from the UnmarshallingException that bad bytes give.
    if (!bytes.is(Kind::BinaryString))
        return TevoCoreError::thrown_exception(
            ExceptionClass::Type,
            fmt::format("load expects BinaryString, got {}", bytes.type_name()));
    return load_value(call.runtime, bytes.text());
}

// A full dump, hooks included; only whether it succeeds is kept.
Result<Value> safe_to_dump(NativeCall& call) {
    // A wrong argument count is still thrown; it is not answered with false.
    TRY(require_one_argument(call));
    Result<std::string> bytes = dump_value(call.runtime, call.positional()[0]);
    // An error that must propagate is handed on, since answering false would swallow it. Other
    // dump failures become false.
    if (bytes.is_error() && bytes.error().must_propagate())
        return bytes.release_error();
    return Value::boolean(!bytes.is_error());
}

constexpr FunctionRow kFunctions[] = {
    {"dump", dump},
    {"load", load},
    {"safe_to_dump", safe_to_dump},
};

constexpr std::string_view kMarshalling = "MarshallingException";
constexpr std::string_view kUnmarshalling = "UnmarshallingException";

// Each constant is both the row's name and the template argument, so the exported name and its
// class cannot drift apart.
constexpr ValueRow kValues[] = {
    {kMarshalling, runtime_class<kMarshalling>},
    {kUnmarshalling, runtime_class<kUnmarshalling>},
};

// The service takes the two entries directly, without the script functions' argument checks.
constexpr ValueTransferService kValueTransfer{.dump = dump_value, .load = load_value};
constexpr Services kProvided{.value_transfer = &kValueTransfer};

constexpr ImportPath kPaths[] = {
    {.path = "std/marshal", .functions = kFunctions, .values = kValues, .provides = &kProvided}};

} // namespace

// The span views a static array, so it stays valid after the call.
std::span<const ImportPath> import_paths() {
    return kPaths;
}

} // namespace tevo::stdlib::marshal
