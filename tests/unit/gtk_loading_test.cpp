// Opening GTK at run time: the failure texts of loading, the table that a
// failed load leaves to be loaded again, and the one thread that may use
// the toolkit. Candidate and symbol names that exist nowhere stand in for
// a machine without GTK.

#include "runtime/stdlib/gui/gtk_backend/api_cache.h"
#include "runtime/stdlib/gui/gtk_backend/gtk_api.h"
#include "script_harness.h"

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <string>
#include <thread>
#include <vector>

namespace tevo {
namespace {

using namespace stdlib::gui::gtk_backend;

constexpr const char* kAbsent[] = {"libtevo-absent-1.so.1",  "libtevo-absent-2.so",
                                   "tevo-absent-3.dll",      "tevo-absent-4.dll",
                                   "libtevo-absent-5.dylib", "libtevo-absent-6.dylib"};
// A library every machine has, which exports none of the toolkit's names.
constexpr const char* kLibc[] = {"libc.so.6"};

std::string message_of(const TevoCoreError& error) {
    return error.message();
}

// What the loader says about a file it cannot open.
std::string loader_reason(const char* file) {
    EXPECT_EQ(dlopen(file, RTLD_LAZY), nullptr);
    return dlerror();
}

TEST(GtkLoading, AMissingLibraryListsEveryCandidateInOrder) {
    Result<void*> opened = open_library(kAbsent);
    ASSERT_TRUE(opened.is_error());
    std::string expected = "GUI_BACKEND: Could not load GTK4: ";
    for (size_t i = 0; i < std::size(kAbsent); ++i)
        expected += (i ? "; " : "") + std::string(kAbsent[i]) + ": " + loader_reason(kAbsent[i]);
    EXPECT_EQ(message_of(opened.error()), expected);
}

TEST(GtkLoading, TheCandidatesOfEachLibrary) {
    const LibraryCandidates& candidates = default_library_candidates();
    auto names = [](std::span<const char* const> list) {
        return std::vector<std::string>(list.begin(), list.end());
    };
    EXPECT_EQ(names(candidates.gtk),
              (std::vector<std::string>{"libgtk-4.so.1", "libgtk-4.so", "libgtk-4-1.dll",
                                        "gtk-4-1.dll", "libgtk-4.1.dylib", "libgtk-4.dylib"}));
    EXPECT_EQ(names(candidates.glib).front(), "libglib-2.0.so.0");
    EXPECT_EQ(names(candidates.gio).front(), "libgio-2.0.so.0");
    EXPECT_EQ(names(candidates.gobject).back(), "libgobject-2.0.dylib");
}

TEST(GtkLoading, TheFirstLibraryThatFailsEndsLoading) {
    Result<GtkApi> loaded = load_gtk_api({kLibc, kLibc, kAbsent, kLibc});
    ASSERT_TRUE(loaded.is_error());
    EXPECT_EQ(message_of(loaded.error())
                  .rfind("GUI_BACKEND: Could not load GTK4: libtevo-absent-1.so.1: ", 0),
              0u);
}

TEST(GtkLoading, AMissingFunctionIsNamedWithTheLoadersReason) {
    void* libc = dlopen("libc.so.6", RTLD_LAZY);
    ASSERT_NE(libc, nullptr);
    Result<void*> found = symbol_address(libc, "tevo_absent_function");
    ASSERT_TRUE(found.is_error());
    EXPECT_EQ(message_of(found.error())
                  .rfind("GUI_BACKEND: Could not load GTK4 symbol tevo_absent_function: ", 0),
              0u);
    EXPECT_NE(message_of(found.error()).find("undefined symbol: tevo_absent_function"),
              std::string::npos);
    EXPECT_EQ(optional_symbol<void (*)()>(libc, "tevo_absent_function"), nullptr);
    EXPECT_NE(optional_symbol<void (*)()>(libc, "malloc"), nullptr);

    // Libraries that open but export none of the table: the first entry is
    // the one named.
    Result<GtkApi> loaded = load_gtk_api({kLibc, kLibc, kLibc, kLibc});
    ASSERT_TRUE(loaded.is_error());
    EXPECT_EQ(message_of(loaded.error())
                  .rfind("GUI_BACKEND: Could not load GTK4 symbol gtk_init_check: ", 0),
              0u);
}

TEST(GtkLoading, TextsLoseTheirNulCharacters) {
    EXPECT_EQ(c_string(std::string_view("a\0b\0", 4)), "ab");
    EXPECT_EQ(c_string(""), "");
    EXPECT_EQ(text_from_toolkit(nullptr), "");
    EXPECT_EQ(text_from_toolkit("caf\xC3\xA9"), "caf\xC3\xA9");
    EXPECT_EQ(text_from_toolkit("a\xFF"), "a\xEF\xBF\xBD");
}

// A loader that fails until told otherwise, counting its calls.
int g_loads = 0;
bool g_loader_fails = true;
Result<GtkApi> counting_loader() {
    ++g_loads;
    if (g_loader_fails)
        return TevoCoreError::thrown("GUI_BACKEND: Could not load GTK4: absent");
    return GtkApi{};
}

TEST(GtkLoading, AFailedLoadIsTriedAgainAndALoadedTableKept) {
    g_loads = 0;
    g_loader_fails = true;
    ApiCache cache(counting_loader);
    EXPECT_TRUE(cache.get().is_error());
    EXPECT_TRUE(cache.get().is_error());
    EXPECT_EQ(g_loads, 2);
    g_loader_fails = false;
    Result<const GtkApi*> first = cache.get();
    ASSERT_FALSE(first.is_error());
    Result<const GtkApi*> again = cache.get();
    ASSERT_FALSE(again.is_error());
    EXPECT_EQ(first.value(), again.value());
    EXPECT_EQ(g_loads, 3);
}

TEST(GtkLoading, TheToolkitBelongsToTheThreadThatLoadedIt) {
    g_loader_fails = false;
    ApiCache cache(counting_loader);
    std::string on_worker;
    std::thread([&] {
        Result<const GtkApi*> loaded = cache.get();
        on_worker = loaded.is_error() ? message_of(loaded.error()) : "loaded";
    }).join();
    EXPECT_EQ(on_worker, "loaded");
    Result<const GtkApi*> here = cache.get();
    ASSERT_TRUE(here.is_error());
    EXPECT_EQ(message_of(here.error()), "GUI_BACKEND: GTK4 is already in use by another thread");
}

// The real toolkit, when this machine has it: loaded by this thread, a
// worker's script is refused before it touches it.
TEST(GtkLoading, AWorkerThreadsWindowIsRefusedOnceThisThreadHasGtk) {
    if (gtk_api().is_error())
        GTEST_SKIP() << "GTK 4 is not installed: " << message_of(gtk_api().error());
    std::string printed;
    std::thread([&] {
        printed =
            testing::source_outcome("from std/gui/objects import Window;\n"
                                    "try { Window(title: \"worker\").show(); } catch { say e; }\n",
                                    testing::kOptimisedLevel);
    }).join();
    EXPECT_EQ(printed, "GUI_BACKEND: GTK4 is already in use by another thread\n");
}

} // namespace
} // namespace tevo
