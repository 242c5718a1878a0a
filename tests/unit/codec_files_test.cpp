// load and dump of the JSON and YAML classes on real files: the TAP script
// tests/fixtures/codec_files/files.tvx runs at levels 0 and 2 in a fresh
// temporary directory holding a few prepared files, then the bytes it
// wrote are checked.

#include "runner/tap_check.h"
#include "script_harness.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <stdlib.h>

namespace tevo {
namespace {

namespace fs = std::filesystem;

class CodecFiles : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "tevo-codec-files-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        m_dir = pattern;
        fs::path fixtures = testing::shared_module_root().parent_path();
        fs::copy_file(fixtures / "codec_files" / "files.tvx", m_dir / "files.tvx");
        write("latin.json", "\"caf\xE9\"");
        write("dup.json", "{\"a\":1,\"a\":2}");
        write("bad.json", "[1,");
        write("bad.yaml", "a: [1");
        fs::create_directory(m_dir / "folder");
        // Sparse: one byte past the limit costs no disk.
        std::ofstream(m_dir / "huge.json").close();
        fs::resize_file(m_dir / "huge.json", (uintmax_t{1} << 30) + 1);
    }
    void TearDown() override { fs::remove_all(m_dir); }

    void write(const std::string& name, std::string_view bytes) {
        std::ofstream(m_dir / name, std::ios::binary) << bytes;
    }
    std::string read(const std::string& name) { return testing::read_file(m_dir / name); }

    fs::path m_dir;
};

TEST_F(CodecFiles, LoadAndDumpAtLevelsZeroAndTwo) {
    testing::ScriptRun run =
        testing::script_at_levels(m_dir / "files.tvx", testing::folder_setting(m_dir));
    ASSERT_FALSE(run.result.is_error()) << testing::describe(run);
    TapResult tap = analyse_tap(run.output.stdout_text);
    EXPECT_TRUE(tap.passed) << run.output.stdout_text;
    // What dump wrote, byte for byte: no line feed added.
    EXPECT_EQ(read("a.json"), "{\"a\":\"\xC3\xA9\",\"b\":[1,2]}");
    EXPECT_EQ(read("p.json"), "{\n  \"a\": [\n    2\n  ],\n  \"b\": 1\n}");
    EXPECT_EQ(read("null.json"), "null");
    EXPECT_EQ(read("a.yaml"), "a: |-\n  x\n  y\nb:\n  - 1\n  - 2");
    EXPECT_EQ(read("p.yaml"), "- 1\n");
    EXPECT_EQ(read("null.yaml"), "null");
}

} // namespace
} // namespace tevo
