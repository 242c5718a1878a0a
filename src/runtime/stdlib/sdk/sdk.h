#pragma once

// Everything a native module needs from the runtime: its description by
// rows (module.h), argument checks, reading values, making native objects
// and Path values, what other modules do for it (services.h), and the
// runtime that calls it, narrowed to what a module may ask (NativeRuntime,
// native_runtime.h). A few services have headers of their own:
// native_operations.h (Tasks of async and polled work), regexes.h,
// collections.h, child_runtimes.h (a runtime on a thread of its own) and
// library_states.h (what a module keeps per runtime, through
// NativeRuntime::library_states).
//
// The values a module handles are the SDK's value surface: Value and its
// records (runtime/value/records.h, included here), objects
// (runtime/object/object.h) and what those headers include
// (TEVO_MODULE_SURFACE in src/CMakeLists.txt). A module sees that surface,
// this SDK, src/runtime/platform (files, paths, processes, standard input,
// address texts) and src/common; the core's runtime (runtime.h, host/,
// tasks/, eval/, modules/, the pipeline), the syntax tree, the passes and
// another module's header fail to compile in it. Only the modules that
// handle code itself (TEVO_CODE_MODULES: eval, internals, marshal) see
// code_runtime.h, whose CodeRuntime compiles and runs code and rebuilds
// objects and scopes, and through it the syntax tree, the trees' renderer
// and the scope resolver.
//
// What a module needs of another is a service of services.h, which that
// module provides on its row; one it offers others is a service too. A
// core header a module needs goes through the SDK: a forwarding method on
// NativeRuntime (on CodeRuntime when only code modules need it), or a
// header added to the surface when it holds value types.
//
// Adding a module, say std/greet with one function:
//
// 1. A folder src/runtime/stdlib/greet/ with a header that declares the
//    module's import paths and a source that holds its rows and entries:
//
//      // greet_library.h
//      #pragma once
//      #include "runtime/stdlib/sdk/module.h"
//      namespace tevo::stdlib::greet {
//      std::span<const ImportPath> import_paths();
//      }
//
//      // library.cpp
//      #include "runtime/stdlib/greet/greet_library.h"
//      #include "runtime/stdlib/sdk/sdk.h"
//      namespace tevo::stdlib::greet {
//      namespace {
//      Result<Value> hello(NativeCall& call) {
//          TRY(expect_count(call, 1));
//          std::string name = TRY(call.runtime.render_value(call.positional()[0]));
//          return Value::string("hello " + name);
//      }
//      constexpr FunctionRow kFunctions[] = {
//          {.name = "greet_hello", .entry = hello, .exported_as = "hello"}};
//      constexpr ImportPath kPaths[] = {{.path = "std/greet", .functions = kFunctions}};
//      } // namespace
//      std::span<const ImportPath> import_paths() { return kPaths; }
//      }
//
//    A class is a ClassRows row (its `constructor` makes it callable; a
//    method name its rows do not list goes on to the object's base value
//    or is refused, as `unlisted_methods` says); a path a
//    capability guards names it in `capability` (`Capability::net`, of
//    common/capability.h, as every guard names it); a family of rows served
//    by one entry tells its members apart by `datum`, never by the name.
//    The folder is the module's build target, tevo_module_greet
//    (src/CMakeLists.txt makes one per folder). A module that links a
//    library of its own finds and links it in a deps.cmake in its folder,
//    and lists the Debian packages it takes in scripts/packages/greet
//    (scripts/install-deps installs every list there).
// 2. Two edits in src/runtime/stdlib/registry/registry.cpp: the header
//    among its includes,
//
//      #include "runtime/stdlib/greet/greet_library.h"
//
//    and the import paths in the list of `modules()`:
//
//      greet::import_paths(),
//
// 3. Its TAP scripts under tests/scripts/greet/, which ctest runs as a
//    folder of their own (tests/layers probes every module folder by
//    itself too).

#include "runtime/stdlib/sdk/arguments.h"
#include "runtime/stdlib/sdk/class_values.h"
#include "runtime/stdlib/sdk/module.h"
#include "runtime/stdlib/sdk/native_object.h"
#include "runtime/stdlib/sdk/native_runtime.h"
#include "runtime/stdlib/sdk/path_values.h"
#include "runtime/stdlib/sdk/services.h"
#include "runtime/stdlib/sdk/values.h"
#include "runtime/value/records.h"
