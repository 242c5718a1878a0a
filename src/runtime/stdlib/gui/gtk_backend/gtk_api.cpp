/*
 * Opens GTK 4 and its GLib companions at run time and fills a table of function pointers from
 * them. Each library is opened under the first candidate name the loader accepts, then the rows of
 * TEVO_GTK_FUNCTIONS are resolved against the library each one names. A missing library or
 * required symbol ends the load with an error. The text helpers here convert strings on their way
 * to and from the toolkit.
 */
#include "runtime/stdlib/gui/gtk_backend/gtk_api.h"

#include "common/utf8.h"
#include "runtime/stdlib/gui/objects.h"

#include <dlfcn.h>
#include <fmt/format.h>

namespace tevo::stdlib::gui::gtk_backend {

namespace {

// Names are tried from left to right, the versioned ones before their bare forms; the lists cover
// Linux, Windows and macOS.
constexpr const char* kGtk[] = {"libgtk-4.so.1", "libgtk-4.so",      "libgtk-4-1.dll",
                                "gtk-4-1.dll",   "libgtk-4.1.dylib", "libgtk-4.dylib"};
constexpr const char* kGlib[] = {"libglib-2.0.so.0", "libglib-2.0.so",      "libglib-2.0-0.dll",
                                 "glib-2.0-0.dll",   "libglib-2.0.0.dylib", "libglib-2.0.dylib"};
constexpr const char* kGio[] = {"libgio-2.0.so.0", "libgio-2.0.so",      "libgio-2.0-0.dll",
                                "gio-2.0-0.dll",   "libgio-2.0.0.dylib", "libgio-2.0.dylib"};
constexpr const char* kGobject[] = {"libgobject-2.0.so.0",    "libgobject-2.0.so",
                                    "libgobject-2.0-0.dll",   "gobject-2.0-0.dll",
                                    "libgobject-2.0.0.dylib", "libgobject-2.0.dylib"};

// The loader's reason for the failure just seen.
std::string loader_failure(std::string_view fallback) {
    // Reading dlerror also clears it, so it is called once and the message is copied straight
    // away.
    const char* reason = dlerror();
    return reason ? std::string(reason) : std::string(fallback);
}

// The handles, named as the table's library column names them.
struct Libraries {
    void* gtk;
    void* glib;
    void* gio;
    void* gobject;
};

} // namespace

const LibraryCandidates& default_library_candidates() {
    static const LibraryCandidates candidates = {kGtk, kGlib, kGio, kGobject};
    return candidates;
}

Result<void*> open_library(std::span<const char* const> candidates) {
    // Each refusal is kept, so that when no name works the error lists every candidate with its
    // own reason.
    std::vector<std::string> failures;
    for (const char* candidate : candidates) {
        if (void* handle = dlopen(c_string(candidate).c_str(), RTLD_LAZY))
            return handle;
        failures.push_back(
            fmt::format("{}: {}", candidate,
                        loader_failure("dlopen failed, but system did not report the error")));
    }
    return gui_error(kBackendError,
                     fmt::format("Could not load GTK4: {}", fmt::join(failures, "; ")));
}

Result<void*> symbol_address(void* library, std::string_view name) {
    // Clears any earlier error, so the reason reported below belongs to this lookup.
    dlerror();
    if (void* address = dlsym(library, c_string(name).c_str()))
        return address;
    return gui_error(
        kBackendError,
        fmt::format("Could not load GTK4 symbol {}: {}", name,
                    loader_failure("dlsym failed, but system did not report the error")));
}

std::string c_string(std::string_view text) {
    std::string copy;
    copy.reserve(text.size());
    // Embedded NULs are left out instead of ending the text there: 'a', NUL, 'b' becomes "ab",
    // where a C function would have stopped after "a".
    for (char c : text)
        if (c != '\0')
            copy.push_back(c);
    return copy;
}

std::string text_from_toolkit(const char* text) {
    if (!text)
        return {};
    std::string_view bytes(text);
    // Valid UTF-8 is copied unchanged; only other bytes take the lossy decode and are encoded
    // again.
    return utf8::is_valid(bytes) ? std::string(bytes) : utf8::encode(utf8::decode_lossy(bytes));
}

Result<GtkApi> load_gtk_api(const LibraryCandidates& candidates) {
    // Opened libraries stay loaded whatever follows.
    Libraries libraries{};
    libraries.gtk = TRY(open_library(candidates.gtk));
    libraries.glib = TRY(open_library(candidates.glib));
    libraries.gio = TRY(open_library(candidates.gio));
    libraries.gobject = TRY(open_library(candidates.gobject));

    GtkApi api;
#define TEVO_GTK_RESOLVE_Required(library, name)                                                   \
    api.name = TRY(symbol<decltype(api.name)>(libraries.library, #name));
#define TEVO_GTK_RESOLVE_Optional(library, name)                                                   \
    api.name = optional_symbol<decltype(api.name)>(libraries.library, #name);
// The `need` column is pasted onto the macro name: a Required row expands to the TRY form, which
// leaves the function on failure, and an Optional row to a plain assignment, which lets the load
// go on.
#define TEVO_GTK_RESOLVE(need, library, name, ...) TEVO_GTK_RESOLVE_##need(library, name)
    TEVO_GTK_FUNCTIONS(TEVO_GTK_RESOLVE)
#undef TEVO_GTK_RESOLVE
#undef TEVO_GTK_RESOLVE_Optional
#undef TEVO_GTK_RESOLVE_Required
    return api;
}

Result<GtkApi> GtkApi::load() {
    return load_gtk_api(default_library_candidates());
}

} // namespace tevo::stdlib::gui::gtk_backend
