// What std/io does where scripts cannot set the scene themselves: names
// that are not UTF-8 (listings, glob, the current directory, TMPDIR),
// symbolic links met by queries and by tree removal, TMPDIR, sparse
// sizes, standard input with real lines, the blocking warning and the
// per-run line cursors.

#include "runtime/runtime_inner.h"
#include "runtime/stdlib/io/paths.h"
#include "runtime/stdlib/io/temporaries.h"
#include "script_harness.h"

#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace tevo {
namespace {

// A fresh directory, removed with all it holds when the test ends.
class Scratch {
public:
    Scratch() {
        // mkdtemp writes the chosen name over the X characters, so the pattern must be a writable
        // array and not a literal.
        char pattern[] = "/tmp/io-files-XXXXXX";
        m_path = mkdtemp(pattern);
    }
    // The path is the fixed pattern with its X characters filled in, so it holds no quote that
    // could end the quoting. rm removes symbolic links themselves and leaves their targets.
    ~Scratch() { std::system(("rm -rf '" + m_path + "'").c_str()); }
    const std::string& path() const { return m_path; }
    std::string at(std::string_view name) const { return m_path + "/" + std::string(name); }

private:
    std::string m_path;
};

void write_file(const std::string& path, std::string_view bytes) {
    // The stream is a temporary, closed at the end of this statement, so the bytes are in the file
    // before a script reads it. An existing file is emptied first.
    std::ofstream(path, std::ios::binary) << bytes;
}

bool exists(const std::string& path) {
    struct stat status {};
    // lstat looks at the link itself, so a dangling link still counts as existing.
    return lstat(path.c_str(), &status) == 0;
}

std::string run(const std::string& source) {
    return testing::source_outcome(source, testing::kOptimisedLevel);
}

const std::string kImport = "from std/io import Path, STDIN;\n";

TEST(IoFiles, NamesThatAreNotUtf8NameTheirOwnFile) {
    Scratch scratch;
    // The literal is split because "\xffb" would be read as one longer hex escape.
    const std::string odd = scratch.at("a\xff"
                                       "b");
    const std::string decoy = scratch.at("a\xEF\xBF\xBD"
                                         "b"); // what the odd name shows as
    write_file(odd, "odd");
    write_file(decoy, "decoy");
    // Both names print alike, so the contents tell whether each path kept its exact bytes. A path
    // rebuilt from the shown name would read the decoy twice.
    std::string listing = run(kImport + "for (p in new Path(\"" + scratch.path() +
                              "\").children()) { say p.basename(), \"=\", p.slurp_utf8(); }");
    // A directory lists its entries in no fixed order, so both orders are accepted.
    EXPECT_TRUE(listing == "a\xEF\xBF\xBD"
                           "b=odd\na\xEF\xBF\xBD"
                           "b=decoy\n" ||
                listing == "a\xEF\xBF\xBD"
                           "b=decoy\na\xEF\xBF\xBD"
                           "b=odd\n")
        << listing;
    // Removing the odd one through glob leaves the decoy alone.
    EXPECT_EQ(run(kImport + "for (p in Path.glob(\"" + scratch.path() +
                  "/a*b\")) { if (p.slurp_utf8() eq \"odd\") { say p.remove(); } }"),
              "true\n");
    EXPECT_FALSE(exists(odd));
    EXPECT_EQ(testing::read_file(decoy), "decoy");
}

TEST(IoFiles, OddCurrentDirectoryAndTemporaryDirectory) {
    Scratch scratch;
    const std::string odd = scratch.at("d\xfe");
    ASSERT_EQ(mkdir(odd.c_str(), 0700), 0);
    write_file(odd + "/inside", "in");
    // The current directory belongs to the whole process, so it is saved here and restored before
    // the test goes on.
    char saved[4096];
    ASSERT_TRUE(getcwd(saved, sizeof saved));
    ASSERT_EQ(chdir(odd.c_str()), 0);
    // The odd directory is reached in two ways, by a path built from cwd and by a relative name.
    EXPECT_EQ(run(kImport +
                  "say Path.cwd().child(\"inside\").slurp_utf8(), new Path(\"inside\").exists();"),
              "intrue\n");
    ASSERT_EQ(chdir(saved), 0);

    ASSERT_EQ(setenv("TMPDIR", odd.c_str(), 1), 0);
    // The count of 2 is the file "inside" and the temporary, which still exists while f runs.
    EXPECT_EQ(run(kImport + "function f() { let t := Path.tempfile(); t.spew('x');"
                            "return [t.parent().children().length(), t.exists()]; } say f();"),
              "[2, true]\n");
    unsetenv("TMPDIR");
    // The temporary was found again by its exact name and removed.
    size_t left = 0;
    // By now f has returned, so anything besides "inside" would be a temporary left behind.
    for (const auto& entry : std::filesystem::directory_iterator(odd))
        left += entry.path().filename() == "inside" ? 0 : 1;
    EXPECT_EQ(left, 0u);
}

TEST(IoFiles, TemporaryDirectoryThatIsMissing) {
    Scratch scratch;
    const std::string missing = scratch.at("missing");
    ASSERT_EQ(setenv("TMPDIR", missing.c_str(), 1), 0);
    std::string outcome = run(kImport + "Path.tempdir();");
    // Unset before the checks, so that a failed one cannot leave the missing directory set for
    // later tests.
    unsetenv("TMPDIR");
    // The error names the full path that was tried. The part between this prefix and "-0.d" is
    // left unchecked, so the two ends are compared separately.
    std::string prefix = "!runtime error: IOError: " + missing + "/tevo-core-";
    EXPECT_EQ(outcome.substr(0, prefix.size()), prefix) << outcome;
    EXPECT_NE(outcome.find("-0.d: No such file or directory (os error 2)"), std::string::npos)
        << outcome;
}

TEST(IoFiles, SymbolicLinks) {
    Scratch scratch;
    write_file(scratch.at("target"), "12345");
    // A relative target is resolved from the directory of the link, not from the current
    // directory.
    ASSERT_EQ(symlink("target", scratch.at("link").c_str()), 0);
    ASSERT_EQ(symlink("nowhere", scratch.at("dangling").c_str()), 0);
    std::string d = "new Path(\"" + scratch.path() + "\")";
    // stat follows the link and gives 5, the length of "12345"; lstat gives 6, the length of the
    // link text "target". The dangling link does not exist for exists, yet remove succeeds because
    // it acts on the link.
    EXPECT_EQ(run(kImport + "let l := " + d + ".child(\"link\"); let g := " + d +
                  ".child(\"dangling\");"
                  "say l.stat(){size}, l.lstat(){size}, l.is_file(), g.exists(), g.remove(), "
                  "l.realpath().basename();"),
              "56truefalsetruetarget\n");
    EXPECT_TRUE(exists(scratch.at("target")));
}

TEST(IoFiles, TreeRemovalNeverFollowsALink) {
    Scratch scratch;
    const std::string outside = scratch.at("outside");
    ASSERT_EQ(mkdir(outside.c_str(), 0700), 0);
    write_file(outside + "/keep", "keep");
    const std::string tree = scratch.at("tree");
    ASSERT_EQ(mkdir(tree.c_str(), 0700), 0);
    ASSERT_EQ(mkdir((tree + "/sub").c_str(), 0700), 0);
    // Following this link during the removal would delete the file "keep" outside the tree.
    ASSERT_EQ(symlink(outside.c_str(), (tree + "/sub/link").c_str()), 0);
    // Here the path given to remove_tree is itself a link: the link has to go and the directory
    // behind it must stay.
    ASSERT_EQ(symlink(outside.c_str(), scratch.at("top-link").c_str()), 0);
    std::string d = "new Path(\"" + scratch.path() + "\")";
    EXPECT_EQ(run(kImport + "say " + d + ".child(\"tree\").remove_tree(), " + d +
                  ".child(\"top-link\").remove_tree();"),
              "truetrue\n");
    EXPECT_FALSE(exists(tree));
    EXPECT_FALSE(exists(scratch.at("top-link")));
    EXPECT_EQ(testing::read_file(outside + "/keep"), "keep");

    // A temporary directory holding links is removed the same way.
    Runtime core = Runtime::with_policy({}, RuntimePolicy{});
    stdlib::NativeRuntime runtime(core);
    Result<Value> temporary = stdlib::io::make_temporary(runtime, stdlib::io::TemporaryKind::dir);
    ASSERT_FALSE(temporary.is_error());
    std::string made = stdlib::path_buf_from_value(temporary.value());
    ASSERT_EQ(symlink(outside.c_str(), (made + "/link").c_str()), 0);
    ASSERT_EQ(mkdir((made + "/sub").c_str(), 0700), 0);
    // Together with the link above, this covers a link to a directory at the top and a link to a
    // file one level down.
    ASSERT_EQ(symlink((outside + "/keep").c_str(), (made + "/sub/file-link").c_str()), 0);
    stdlib::io::remove_marked_temporary(runtime, temporary.value());
    EXPECT_FALSE(exists(made));
    EXPECT_EQ(testing::read_file(outside + "/keep"), "keep");
}

TEST(IoFiles, SizesOfLargeSparseFiles) {
    Scratch scratch;
    struct Case {
        off_t size;
        const char* human;
    } cases[] = {{1048576, "1.0MiB"}, {1610612736, "1.5GiB"}, {off_t{1} << 40, "1.0TiB"}};
    // truncate sets the length without writing data, so even the file of 1 TiB takes next to no
    // disk space. The middle size is 1.5 times 1073741824, hence 1.5GiB.
    for (const Case& c : cases) {
        const std::string path = scratch.at("sparse");
        // Empties the file left by the round before, as the cases share one path.
        write_file(path, "");
        if (truncate(path.c_str(), c.size) != 0)
            continue; // a file system that cannot hold it
        EXPECT_EQ(run(kImport + "say new Path(\"" + path + "\").size_human();"),
                  std::string(c.human) + "\n");
    }
}

// Standard input replaced by a pipe that holds `input` and then ends.
class PipedInput {
public:
    explicit PipedInput(std::string_view input) {
        // Keeps the real standard input open under another number, so that the destructor can put
        // it back.
        m_saved = dup(STDIN_FILENO);
        int fds[2];
        EXPECT_EQ(pipe(fds), 0);
        // Nothing reads the pipe yet, so the input has to fit in the pipe's buffer or this write
        // would block for good.
        EXPECT_EQ(write(fds[1], input.data(), input.size()), static_cast<ssize_t>(input.size()));
        // With the last writing end closed, the reader meets the end of input after these bytes
        // instead of waiting for more.
        close(fds[1]);
        dup2(fds[0], STDIN_FILENO);
        close(fds[0]);
    }
    ~PipedInput() {
        dup2(m_saved, STDIN_FILENO);
        close(m_saved);
    }

private:
    int m_saved;
};

TEST(IoFiles, StandardInputLines) {
    // Two lines are not valid UTF-8, and the last one has no newline.
    PipedInput input("a\nb\nc\nd\n\xffz\n\xfe\ne");
    // The first call takes a. each_line then passes b, and the reader itself takes c, so both draw
    // on one stream. On the next round it gets d, but its own read meets the line with \xff and
    // fails before the push, so seen keeps one pair. The bad line is used up: the next read, asked
    // for bytes, gives \xfe, then comes e as a BinaryString, and the end of input prints as
    // nothing.
    EXPECT_EQ(run(kImport + "say [STDIN.next_line()];"
                            "let seen := [];"
                            "function reader(line) { seen.push([line, STDIN.next_line()]); }"
                            "try { STDIN.each_line(reader); } catch { say e; }"
                            "say seen;"
                            "say STDIN.next_line(true) == '\\xfe\\n', typeof STDIN.next_line(1), "
                            "STDIN.next_line();"),
              "[a\n]\n"
              "runtime error: IOError: stream did not contain valid UTF-8\n"
              "[[b\n, c\n]]\n"
              "trueBinaryString\n");
}

TEST(IoFiles, BlockingWarningWhilePolling) {
    // Both calls run inside the async task, but basename works on the path text alone, so just
    // exists is reported. The last argument is 1 here and 0 in the quiet run below.
    testing::ScriptRun run =
        testing::run_source_at_level(kImport + "async function f() { new Path(\"/\").exists(); new "
                                               "Path(\"/\").basename(); }\nawait { f() };",
                                     2, 1);
    ASSERT_FALSE(run.result.is_error()) << run.result.error().display();
    EXPECT_EQ(run.output.stderr_text,
              "BlockingOperation: std/io Path.exists called while polling async task\n");
    testing::ScriptRun quiet = testing::run_source_at_level(
        kImport + "async function f() { new Path(\"/\").exists(); }\nawait { f() };", 2, 0);
    EXPECT_EQ(quiet.output.stderr_text, "");
}

TEST(IoFiles, LineCursorsStartAgainWithEveryRun) {
    Scratch scratch;
    write_file(scratch.at("lines"), "1\n2\n");
    Runtime runtime = Runtime::with_policy({}, RuntimePolicy{});
    runtime.set_echo_output(false);
    std::string source = kImport + "let p := new Path(\"" + scratch.at("lines") +
                         "\"); say [p.next_line(), p.next_line()];";
    // Both rounds use the same runtime. The first reads the file to its end, so a cursor that
    // outlived its run would leave the second without lines.
    for (int i = 0; i < 2; ++i) {
        Result<ExecutionOutput> output = runtime.run_script_source_with_args_and_source_file_inner(
            source, {}, std::string("t.tvx"));
        ASSERT_FALSE(output.is_error());
        EXPECT_EQ(output.value().stdout_text, "[1\n, 2\n]\n");
    }
}

} // namespace
} // namespace tevo
