// load and dump of the JSON and YAML classes on real files: a TAP script
// runs at levels 0 and 2 against a fresh temporary directory holding a few
// prepared files, then the bytes it wrote are checked.

#include "runner/tap_check.h"
#include "runtime/host/testing.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

namespace tevo {
namespace {

namespace fs = std::filesystem;

// Any object of a class named Path names a file; DIR is set before this.
// (Path objects stay out of local bindings: leaving a scope asks a Path
// to demolish itself, which only std/io's own Path objects can.)
constexpr std::string_view kScript = R"TVX(
from std/data/json import JSON;
from std/data/yaml import YAML;

let n := 0;
function outcome(thunk) {
    try { return `${thunk()}`; } catch (e) { return "!" _ e; }
}
function table(cases) {
    for (c in cases) {
        n := n + 1;
        let got := outcome(c[1]);
        let ok := got eq c[2];
        say (ok ? "ok " : "not ok ") _ n _ " - " _ c[0];
        if (!ok) { say "# got:  " _ got; say "# want: " _ c[2]; }
    }
}

class Path { let path; }
function at(name) { return new Path(path: DIR _ "/" _ name); }
let json := new JSON(canonical: true);
let pretty_json := new JSON(pretty: true, canonical: true);
let lists := new JSON(pairlists: true);
let yaml := new YAML();
let pretty_yaml := new YAML(pretty: true);

function kept_on_failure() {
    json.dump(at("kept.json"), [1]);
    let failure := outcome(-> json.dump(at("kept.json"), [0 / 0]));
    return [failure, json.load(at("kept.json"))];
}
function replaced() { json.dump(at("long.json"), [1, 2, 3, 4]); json.dump(at("long.json"), 1); return json.load(at("long.json")); }

table([
    ["JSON.dump returns its Path", -> [json.dump(at("a.json"), {b: [1, 2], a: "é"}).path eq DIR _ "/a.json"],
     "[true]"],
    ["JSON.load reads it back", -> json.load(at("a.json")), "{a: é, b: [1, 2]}"],
    ["pretty dump; dump without a value", -> [pretty_json.dump(at("p.json"), {b: 1, a: [2]}).path eq DIR _ "/p.json",
                                              json.dump(at("null.json")).path eq DIR _ "/null.json"], "[true, true]"],
    ["with pairlists, load keeps repeated keys", -> lists.load(at("dup.json")), "{{a: 1, a: 2}}"],
    ["without, the last wins", -> json.load(at("dup.json")), "{a: 2}"],
    ["a new dump replaces the whole file", -> replaced(), "1"],
    ["a value that cannot be written leaves the file as it was", -> kept_on_failure(),
     "[!encode failed: NaN and infinity have no JSON form, [1]]"],
    ["load needs a Path object, not a String", -> json.load(DIR _ "/a.json"), "!TypeException: JSON.load expects Path as first argument"],
    ["load without an argument", -> json.load(), "!TypeException: JSON.load expects Path as first argument"],
    ["dump needs a Path object", -> json.dump("a.json", 1), "!TypeException: JSON.dump expects Path as first argument"],
    ["a missing file", -> json.load(at("missing.json")), "!load failed: No such file or directory (os error 2)"],
    ["a directory", -> json.load(at("folder")), "!load failed: Is a directory (os error 21)"],
    ["a file that is not UTF-8", -> json.load(at("latin.json")),
     "!load failed: invalid UTF-8: invalid utf-8 sequence of 1 bytes from index 4"],
    ["a file larger than any text", -> json.load(at("huge.json")), "!load failed: file is too large: more than 1073741824 bytes"],
    ["a file that is not JSON", -> json.load(at("bad.json")), "!decode failed: invalid JSON value"],
    ["dump into a missing directory", -> json.dump(at("no/such.json"), 1), "!dump failed: No such file or directory (os error 2)"],
    ["a relative path is taken from the current directory", -> json.load(new Path(path: "no-such-file-here.json")),
     "!load failed: No such file or directory (os error 2)"],

    ["YAML.dump and load", -> [yaml.dump(at("a.yaml"), {b: [1, 2], a: "x\ny"}).path eq DIR _ "/a.yaml", yaml.load(at("a.yaml"))],
     "[true, {a: x\ny, b: [1, 2]}]"],
    ["YAML.dump with pretty; without a value", -> [pretty_yaml.dump(at("p.yaml"), [1]).path, yaml.dump(at("null.yaml")).path]
                                                  == [DIR _ "/p.yaml", DIR _ "/null.yaml"], "true"],
    ["YAML.load needs a Path object", -> yaml.load("a.yaml"), "!TypeException: YAML.load expects Path as first argument"],
    ["YAML.dump needs a Path object", -> yaml.dump(), "!TypeException: YAML.dump expects Path as first argument"],
    ["a missing YAML file", -> yaml.load(at("missing.yaml")), "!load failed: No such file or directory (os error 2)"],
    ["a file that is not YAML", -> yaml.load(at("bad.yaml")), "!decode failed: did not find expected ',' or ']' at line 2 column 1"],
    ["a YAML file that is not UTF-8", -> yaml.load(at("latin.json")),
     "!load failed: invalid UTF-8: invalid utf-8 sequence of 1 bytes from index 4"],
    ["the two classes read each other's files", -> yaml.load(at("a.json")), "{a: é, b: [1, 2]}"],
]);
say "1.." _ n;
)TVX";

class CodecFiles : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "tevo-codec-files-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        m_dir = pattern;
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
    std::string read(const std::string& name) {
        std::ifstream in(m_dir / name, std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }
    std::string source() { return "let DIR := \"" + m_dir.string() + "\";\n" + std::string(kScript); }

    fs::path m_dir;
};

TEST_F(CodecFiles, LoadAndDumpAtLevelsZeroAndTwo) {
    for (uint8_t level : {0, 2}) {
        testing::ScriptRun run = testing::run_source_at_level(source(), level);
        ASSERT_FALSE(run.result.is_error()) << run.result.error().display() << "\n" << run.output.stdout_text;
        TapResult tap = analyse_tap(run.output.stdout_text);
        EXPECT_TRUE(tap.passed) << "level " << int(level) << "\n" << run.output.stdout_text;
        // What dump wrote, byte for byte: no line feed added.
        EXPECT_EQ(read("a.json"), "{\"a\":\"\xC3\xA9\",\"b\":[1,2]}");
        EXPECT_EQ(read("p.json"), "{\n  \"a\": [\n    2\n  ],\n  \"b\": 1\n}");
        EXPECT_EQ(read("null.json"), "null");
        EXPECT_EQ(read("a.yaml"), "a: |-\n  x\n  y\nb:\n  - 1\n  - 2");
        EXPECT_EQ(read("p.yaml"), "- 1\n");
        EXPECT_EQ(read("null.yaml"), "null");
    }
}

} // namespace
} // namespace tevo
