#pragma once

// The native library modules: each describes itself by rows
// (sdk/module.h), from which the module index derives dispatch, `can` and
// the export tables.

#include "runtime/runtime.h"
#include "runtime/stdlib/sdk/module.h"

#include <span>
#include <string_view>

namespace tevo::stdlib {

// Every native module, each as its import paths.
std::span<const std::span<const ImportPath>> described_modules();

// The import paths no module serves that a denied capability hides.
std::span<const HiddenPath> hidden_paths();

// Adds a module for this program alone: the project's test programs add
// probes that no shipped program offers its scripts. The modules are read
// once, when the first runtime needs them; adding one after that ends the
// process.
void add_described_module(std::span<const ImportPath> module);

} // namespace tevo::stdlib
