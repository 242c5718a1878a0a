#pragma once

// Everything a native module needs from the runtime: its description by
// rows, argument checks, reading values, making native objects and Path
// values.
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
//      constexpr FunctionRow kFunctions[] = {{.name = "greet_hello", .entry = hello, .exported_as = "hello"}};
//      constexpr ImportPath kPaths[] = {{.path = "std/greet", .functions = kFunctions}};
//      } // namespace
//      std::span<const ImportPath> import_paths() { return kPaths; }
//      }
//
//    A class is a ClassRows row (a constructor row makes it callable; an
//    unlisted method name is refused as `unlisted_methods` says); a path a
//    capability guards names it in `capability`; a family of rows served
//    by one entry tells its members apart by `datum`, never by the name.
// 2. One line in src/CMakeLists.txt, `tevo_native_module(greet)` (with
//    `USES other` for a module whose header it needs), and a deps.cmake
//    in the folder if it links a library of its own.
// 3. One line in src/runtime/stdlib/registry/registry.cpp listing
//    `greet::import_paths()`.
// 4. Its tests under tests/scripts/greet/ and a probe in tests/layers.
//
// The module sees this SDK, the core's public headers,
// src/runtime/platform (files, paths, processes, standard input, address
// texts) and src/common; another module's header fails to compile.

#include "runtime/stdlib/sdk/arguments.h"
#include "runtime/stdlib/sdk/class_values.h"
#include "runtime/stdlib/sdk/module.h"
#include "runtime/stdlib/sdk/native_object.h"
#include "runtime/stdlib/sdk/path_values.h"
#include "runtime/stdlib/sdk/services.h"
#include "runtime/stdlib/sdk/values.h"
#include "runtime/value/records.h"
