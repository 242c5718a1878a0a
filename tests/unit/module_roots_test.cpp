#include "common/process_environment.h"
#include "runtime/modules/module_roots.h"

#include <algorithm>
#include <filesystem>
#include <gtest/gtest.h>

namespace tevo {
namespace {

namespace fs = std::filesystem;

// Empty entries of TEVOLIB stand for the directory the search starts from,
// named exactly, so that it is one root with the same directory named by
// other means.
TEST(ModuleRoots, AnEmptyTevolibEntryIsTheBaseDirectoryItself) {
    ASSERT_TRUE(process_environment::set("TEVOLIB", ":lib-a::"));
    std::vector<fs::path> roots = module_search_roots({});
    process_environment::remove("TEVOLIB");
    fs::path base = fs::current_path();
    EXPECT_NE(std::find(roots.begin(), roots.end(), base), roots.end());
    EXPECT_NE(std::find(roots.begin(), roots.end(), base / "lib-a"), roots.end());
    for (const fs::path& root : roots)
        EXPECT_NE(root.string().back(), '/') << root;
    EXPECT_EQ(std::count(roots.begin(), roots.end(), base), 1);
}

} // namespace
} // namespace tevo
