#pragma once

// The native library modules: which library serves each of the 30 native
// import paths, and each library's descriptor once it is built.

#include "runtime/stdlib/native_library.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace tevo::stdlib {

// One per folder under runtime/stdlib/.
enum class LibraryId : uint8_t {
    internals,
    eval,
    task,
    string,
    string_encode,
    base64,
    math,
    bignum,
    json,
    yaml,
    time,
    io,
    proc,
    clib,
    marshal,
    worker,
    csv,
    xml,
    db,
    archive,
    secure,
    digest,
    net_http,
    net_smtp,
    net_url,
    net_dns,
    gui,
    tui,
};

// The library's descriptor, or nullptr while it is not built.
const NativeLibrary* native_library(LibraryId id);

// The library serving a native import path (matched exactly), if any.
std::optional<LibraryId> library_of_path(std::string_view path);

// A new export table for a native import path; nothing for any other
// path, and nothing for a path whose library is not built yet.
std::optional<ExportTable> load_runtime_supported_module(std::string_view path);

// The modules described by rows (sdk/module.h), each as its import paths.
std::span<const std::span<const ImportPath>> described_modules();

} // namespace tevo::stdlib
