// The classes of std/clib: `CLib` opens a library, a `CLibrary` binds its
// functions, a `CFunction` calls one. The objects carry their id and
// keep their entry alive; the runtime's ClibState holds the rest.

#include "runtime/platform/paths.h"
#include "runtime/stdlib/clib/clib_library.h"
#include "runtime/stdlib/clib/clib_state.h"
#include "runtime/stdlib/clib/conversion.h"
#include "runtime/stdlib/sdk/native_runtime.h"

#include <dlfcn.h>
#include <fmt/format.h>

namespace tevo::stdlib::clib {

namespace {

// Set on the objects made here: a script's own object of a class named
// CLibrary or CFunction reaches nothing.
constexpr uint8_t kClibHandle = 1;

const NativeClassShape kLibraryShape("CLibrary");
const NativeClassShape kFunctionShape("CFunction");

// The tables hang off the runtime, so an id is looked up among the libraries and functions of the
// runtime making the call.
ClibState& state_of(NativeRuntime& runtime) {
    return runtime.library_states().get<ClibState>();
}

// The object holds its entry's lease: the entry goes with the last such
// object.
Value clib_object(const NativeClassShape& shape, std::string id, Ref<ClibLease> lease) {
    // The id is stored twice, in the state table and in a field of the object. The first use
    // copies the string because the second moves it away.
    auto* table = new DictBuffer();
    table->entries.emplace("id", Value::string(id));
    Value object = make_native_object(shape, {{Symbol::intern("id"), Value::string(std::move(id))}},
                                      make_dict(Kind::Dict, table));
    auto* made = object.as<ObjectValue>();
    made->native_mark = kClibHandle;
    made->native_resource = std::move(lease);
    return object;
}

// The id in the receiver's state.
Result<std::string_view> object_id(const NativeCall& call) {
    const Value* state = call.state ? &through_cells(*call.state) : nullptr;
    // The receiver's kind is tested before the cast to ObjectValue that reads the mark; the order
    // of the && operands matters.
    bool ours = call.receiver && call.receiver->is(Kind::Object) &&
                call.receiver->as<ObjectValue>()->native_mark == kClibHandle;
    if (!ours || !state || !state->is(Kind::Dict))
        return TevoCoreError::runtime("Expected CLib object");
    const auto& entries = dict_buffer(*state).entries;
    auto found = entries.find("id");
    if (found == entries.end() || !found->second.is(Kind::String))
        return TevoCoreError::runtime("CLib object is missing id");
    // A view into the string held by the state, not a copy. A caller that needs the id for longer
    // makes its own std::string, as library_func does.
    return found->second.text();
}

// ---- CLib ----

Result<Value> construct_clib(NativeCall& call) {
    if (!call.positional().empty() || !call.named().empty())
        return TevoCoreError::runtime("CLib constructor takes no arguments");
    return make_native_class("CLib");
}

Result<Value> clib_open(NativeCall& call) {
    // Asked first, so a denied call neither renders the path nor reaches the loader.
    TRY(call.runtime.assert_capability(Capability::clib, "CLib.open is denied by runtime policy"));
    if (call.positional().size() != 1)
        return TevoCoreError::runtime("CLib.open() expects a path");
    std::string given = TRY(call.runtime.render_value(call.positional()[0]));
    // Never the loader's search: a bare name is a file in the current
    // directory.
    std::string path = platform::display_path(platform::resolve_fs_path(given));
    // c_str() would end at the NUL, so "a.so\0x" would load "a.so" and not the path that was
    // given.
    if (path.find('\0') != std::string::npos)
        return TevoCoreError::runtime("CLib.open path contains NUL byte");
    // RTLD_NOW resolves the library's undefined symbols at once, so a missing one fails here and
    // not in the middle of a later call.
    void* handle = ::dlopen(path.c_str(), RTLD_NOW);
    if (!handle)
        return TevoCoreError::runtime(
            fmt::format("Could not load C library '{}': {}", given, dl_error_message()));
    ClibState& state = state_of(call.runtime);
    std::string id = state.alloc_id("lib");
    Ref<ClibLease> lease = state.add_library(id, handle);
    return clib_object(kLibraryShape, std::move(id), std::move(lease));
}

// ---- CLibrary ----

Result<Value> library_func(NativeCall& call) {
    TRY(call.runtime.assert_capability(Capability::clib,
                                       "CLibrary.func is denied by runtime policy"));
    Positional& arguments = call.positional();
    if (arguments.size() < 3 || arguments.size() > 4)
        return TevoCoreError::runtime(
            "CLibrary.func() expects name, params, return type, and optional options");
    // A copy, because it is moved into the function's entry below and has to outlast this call.
    std::string library_id(TRY(object_id(call)));
    std::string name = TRY(call.runtime.render_value(arguments[0]));
    if (name.empty())
        return TevoCoreError::runtime("C function name must not be empty");
    ClibFunctionState function;
    function.params = TRY(normalize_params(arguments[1]));
    function.result = TRY(normalize_descriptor(arguments[2], "return"));

    ClibState& state = state_of(call.runtime);
    // Fetched after the name and descriptors have been read, so bad input is reported before the
    // library is looked at, and the pointer is used right away.
    ClibLibrary* library = TRY(state.open_library(library_id));
    function.address = TRY(lookup_symbol(library->handle, name));
    // Resolved while binding, so a missing release function fails here and not at the first call
    // that returns memory.
    if (function.result.free)
        function.release = TRY(lookup_release(library->handle, *function.result.free));
    // Kept in parameter order, since function_call hands the codes to the shim beside the cells
    // and the two are matched by index.
    for (const ClibDescriptor& param : function.params)
        function.parameter_codes.push_back(parameter_code(param));
    function.return_code = return_code(function.result);
    // The entry stores the library's id, not the pointer; function_call looks the library up
    // afresh each time and so notices a close.
    function.library_id = std::move(library_id);
    function.name = std::move(name);

    // Reached only when all lookups have succeeded, so a failed binding leaves no entry behind.
    std::string id = state.alloc_id("fn");
    Ref<ClibLease> lease = state.add_function(id, std::move(function));
    return clib_object(kFunctionShape, std::move(id), std::move(lease));
}

// An absent symbol gives false; a foreign receiver or an id that open_library refuses is an error.
Result<Value> library_has_symbol(NativeCall& call) {
    if (call.positional().size() != 1)
        return TevoCoreError::runtime("CLibrary.has_symbol() expects a symbol name");
    std::string library_id(TRY(object_id(call)));
    std::string name = TRY(call.runtime.render_value(call.positional()[0]));
    ClibLibrary* library = TRY(state_of(call.runtime).open_library(library_id));
    return Value::boolean(find_symbol(library->handle, name));
}

Result<Value> library_close(NativeCall& call) {
    if (!call.positional().empty())
        return TevoCoreError::runtime("CLibrary.close() expects no arguments");
    std::string_view library_id = TRY(object_id(call));
    // Only sets a flag. The handle is not unloaded here, but function_call sees the flag and
    // refuses functions bound from this library. An id with no entry is accepted quietly, and
    // closing twice does no more than closing once.
    if (ClibLibrary* library = state_of(call.runtime).find_library(library_id))
        library->closed = true;
    return Value();
}

// ---- CFunction ----

TevoCoreError shim_failure(std::string_view function, const char* text) {
    // Serves both the call itself and the release call, so the name tells which of the two failed.
    // Formatting copies the text, and the error does not depend on the shim's buffer afterwards.
    return TevoCoreError::runtime(
        fmt::format("C function '{}' failed: {}", function, platform::display_path(text)));
}

Result<Value> function_call(NativeCall& call) {
    TRY(call.runtime.assert_capability(Capability::clib,
                                       "CFunction.call is denied by runtime policy"));
    std::string_view id = TRY(object_id(call));
    ClibState& state = state_of(call.runtime);
    const ClibFunctionState* function = state.find_function(id);
    if (!function)
        return TevoCoreError::runtime("CFunction is invalid");
    ClibLibrary* library = state.find_library(function->library_id);
    // Checked before any argument is converted. A library whose entry is gone is reported in the
    // same way as a closed one.
    if (!library || library->closed)
        return TevoCoreError::runtime("CFunction belongs to a closed CLibrary");
    const Positional& arguments = call.positional();
    size_t count = function->params.size();
    // The count must match exactly: the loop below indexes both lists up to `count`, and the shim
    // gets that number for codes and cells alike.
    if (arguments.size() != count)
        return TevoCoreError::runtime(fmt::format("Function '{}' expects {} arguments, got {}",
                                                  function->name, count, arguments.size()));

    // The cells hold bare addresses into these buffers, which is why the list belongs to the whole
    // call and not to the loop.
    KeptBuffers kept;
    absl::InlinedVector<FfiCell, 8> cells(count);
    // The first argument that does not convert returns its error before any C code has run.
    // Positions in messages count from 0.
    for (size_t i = 0; i < count; ++i)
        cells[i] = TRY(prepare_arg(function->params[i], arguments[i], i, kept));
    FfiCell result{};
    // A null return means success. Otherwise it is the failure text, and `result` is not read.
    if (const char* failure =
            tevo_ffi_call(function->address, function->return_code,
                          function->parameter_codes.data(), cells.data(), count, &result))
        return shim_failure(function->name, failure);

    Value value =
        TRY(convert_result(function->result, result, arguments, call.runtime.largest_text()));
    // Must follow convert_result, which copies the bytes out; released earlier, the memory would
    // be read after it was given back. A null result has nothing to release.
    if (function->release && result.code == TEVO_FFI_POINTER && result.value.pointer) {
        const uint32_t pointer_code = TEVO_FFI_POINTER;
        FfiCell memory{};
        memory.code = TEVO_FFI_POINTER;
        memory.value.pointer = result.value.pointer;
        FfiCell ignored{};
        // Goes through the same shim, as a void function taking one pointer. If the shim reports a
        // failure, that error replaces the value already converted.
        if (const char* failure = tevo_ffi_call(function->release, TEVO_FFI_VOID, &pointer_code,
                                                &memory, 1, &ignored))
            return shim_failure(*function->result.free, failure);
    }
    return value;
}

// ---- Rows ----

constexpr MethodRow kOpen[] = {{"open", clib_open}};
// The methods read positional arguments only and ignore named ones.
constexpr MethodRow kLibraryMethods[] = {
    {"func", library_func, kPassed},
    {"has_symbol", library_has_symbol, kPassed},
    {"close", library_close, kPassed},
};
constexpr MethodRow kFunctionMethods[] = {
    {"call", function_call, kPassed},
};

// CLibrary and CFunction have no constructor here: their objects come from CLib.open and
// CLibrary.func, through clib_object, which gives them the mark and the lease.
constexpr ClassRows kClasses[] = {
    {.name = "CLib", .constructor = construct_clib, .static_methods = kOpen},
    {.name = "CLibrary", .methods = kLibraryMethods},
    {.name = "CFunction", .methods = kFunctionMethods},
};

// The capability is stated for the import as well, besides the checks made in open, func and call.
constexpr ImportPath kPaths[] = {
    {.path = "std/clib", .classes = kClasses, .capability = Capability::clib}};

} // namespace

// The tables are constants with static storage, so the span stays valid after the return.
std::span<const ImportPath> import_paths() {
    return kPaths;
}

} // namespace tevo::stdlib::clib
