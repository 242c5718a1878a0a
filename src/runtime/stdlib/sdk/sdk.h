#pragma once

// Everything a native module needs from the runtime: its description by
// rows, argument checks, reading values, making native objects and Path
// values, what other modules do for it (services.h), and the runtime
// that calls it, narrowed to what a module may ask
// (NativeRuntime, native_runtime.h). A few services have headers of their
// own: native_operations.h (Tasks of async and polled work), regexes.h,
// collections.h, child_runtimes.h (a runtime on a thread of its own),
// code_services.h (rendering and walking code) and library_states.h (what
// a module keeps per runtime, through NativeRuntime::library_states).
//
// The values a module handles are the SDK's value surface: Value and its
// records (runtime/value/records.h, included here), objects
// (runtime/object/object.h) and what those headers include. A module sees
// that surface, this SDK, src/runtime/platform and src/common; the core's
// runtime (runtime.h, host/, tasks/, eval/, modules/, the pipeline) fails
// to compile in it.
//
// Adding a module, say std/greet with one function:
//
// 1. A folder src/runtime/stdlib/greet/ with a header that declares the
//    rows and a source that holds them and the entries:
//
//      // greet_library.h
//      namespace tevo::stdlib::greet {
//      std::span<const ImportPath> import_paths();
//      }
//
//      // library.cpp
//      namespace tevo::stdlib::greet {
//      namespace {
//      Result<Value> hello(NativeCall& call) {
//          TRY(expect_count(call, 1));
//          std::string name = TRY(call.runtime.render_value(call.positional()[0]));
//          return Value::string("hello " + name);
//      }
//      constexpr FunctionRow kFunctions[] = {{.name = "greet_hello", .entry = hello, .exported_as =
//      "hello"}}; constexpr ImportPath kPaths[] = {{.path = "std/greet", .functions = kFunctions}};
//      } // namespace
//      std::span<const ImportPath> import_paths() { return kPaths; }
//      }
//
//    A class is a ClassRows row (a constructor row makes it callable; an
//    unlisted method name is refused as `unlisted_methods` says); a path a
//    capability guards names it in `capability` (`Capability::net`, of
//    common/capability.h, as every guard names it); a family of rows served
//    by one entry tells its members apart by `datum`, never by the name.
//    The folder is the module's build target (src/CMakeLists.txt makes one
//    per folder); a deps.cmake in it links a library of its own.
// 2. One line in src/runtime/stdlib/registry/registry.cpp listing
//    `greet::import_paths()`.
// 3. Its tests under tests/scripts/greet/ (tests/layers probes every
//    module folder by itself).
//
// The module sees this SDK, the value surface, src/runtime/platform
// (files, paths, processes, standard input, address texts) and src/common;
// the core's runtime and another module's header fail to compile. What it
// needs of another module is a service of services.h, which that module
// provides on its row; one it offers others is a service too. A core
// header a module needs goes through the SDK: a forwarding method on
// NativeRuntime, or a header added to the surface (TEVO_MODULE_SURFACE in
// src/CMakeLists.txt) when it holds value types.

#include "runtime/stdlib/sdk/arguments.h"
#include "runtime/stdlib/sdk/class_values.h"
#include "runtime/stdlib/sdk/module.h"
#include "runtime/stdlib/sdk/native_object.h"
#include "runtime/stdlib/sdk/native_runtime.h"
#include "runtime/stdlib/sdk/path_values.h"
#include "runtime/stdlib/sdk/services.h"
#include "runtime/stdlib/sdk/values.h"
#include "runtime/value/records.h"
