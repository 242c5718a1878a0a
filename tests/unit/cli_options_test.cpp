// The command line the test runner and the parse-check program share, and
// the order in which collected files are checked.

#include "cli/collect.h"
#include "cli/options.h"

#include <fmt/format.h>
#include <fmt/ranges.h>
#include <gtest/gtest.h>

namespace tevo::cli {
namespace {

// The options in one line, or the error's message.
std::string parsed(std::vector<std::string> arguments, Program program = Program::TestRunner) {
    auto result = parse_args(arguments, program);
    if (result.is_error())
        return result.error().message();
    const TestRunnerOptions& o = result.value();
    return fmt::format("paths={} I={} deny={} modules={} d={} help={} quiet={}", o.paths,
                       o.include_dirs, o.deny, o.deny_modules, o.debug_level, o.help, o.quiet);
}

// The line parsed() gives for no arguments, with one field replaced. For "d=0" the key "d=" is
// found, and the text from there to the next space, "d=1", gives way to the change. The last field
// has no space behind it and is replaced to the end. A key that is not in the line makes replace
// throw, and a row that changes two fields has to spell out its whole line.
std::string defaults_with(std::string_view change) {
    std::string text = "paths=[] I=[] deny=[] modules=[] d=1 help=false quiet=0";
    size_t key = text.find(change.substr(0, change.find('=') + 1));
    size_t end = text.find(' ', key);
    return text.replace(key, end == std::string::npos ? std::string::npos : end - key, change);
}

TEST(CommandLine, ArgumentsLeftToRight) {
    // Rules the rows pin down: a bare -d or an empty value keeps level 1, a plus sign is taken
    // after "=" but not straight after -d, and 4294967295 is the highest level. -I takes the next
    // argument even when it looks like an option, and keeps an "=" as part of the path. After "--"
    // everything is a path. Lists add up over repeated options, drop empty entries and lose the
    // space around names, Unicode spaces included. Of -q and -Q the later one wins.
    const std::pair<std::vector<std::string>, std::string> cases[] = {
        {{}, defaults_with("d=1")},
        {{"-d"}, defaults_with("d=1")},
        {{"-d="}, defaults_with("d=1")},
        {{"-d0"}, defaults_with("d=0")},
        {{"-d=0"}, defaults_with("d=0")},
        {{"-d=+7"}, defaults_with("d=7")},
        {{"-d4294967295"}, defaults_with("d=4294967295")},
        {{"-d+7"}, "unsupported option: -d+7"},
        {{"-d=-1"}, "debug level must be a non-negative integer"},
        {{"-d=x"}, "debug level must be a non-negative integer"},
        {{"-d=+"}, "debug level must be a non-negative integer"},
        {{"-d=4294967296"}, "debug level must be a non-negative integer"},
        {{"-d4294967296"}, "debug level must be a non-negative integer"},
        {{"-dx"}, "unsupported option: -dx"},
        {{"-"}, "unsupported option: -"},
        {{"--__tevo-core-run-one"}, "unsupported option: --__tevo-core-run-one"},
        {{""}, defaults_with("paths=[\"\"]")},
        {{"-I"}, "expected value after -I"},
        {{"a", "--denymodule"}, "expected value after --denymodule"},
        {{"-I", "-q"}, defaults_with("I=[\"-q\"]")},
        {{"-I=x", "-Ilib"}, defaults_with("I=[\"=x\", \"lib\"]")},
        {{"--", "-q", ""}, defaults_with("paths=[\"-q\", \"\"]")},
        {{"--deny=a,,b"}, defaults_with("deny=[\"a\", \"b\"]")},
        {{"--deny", "a", "--deny=b,c"}, defaults_with("deny=[\"a\", \"b\", \"c\"]")},
        {{"--deny=", "--deny= , ,"}, defaults_with("deny=[]")},
        {{"--denymodule=\u00a0std/io\u2003, x"}, defaults_with("modules=[\"std/io\", \"x\"]")},
        {{"-Q", "-q"}, defaults_with("quiet=1")},
        {{"-q", "-Q"}, defaults_with("quiet=2")},
        {{"-h", "t"}, "paths=[\"t\"] I=[] deny=[] modules=[] d=1 help=true quiet=0"},
        // An error wins over the help.
        {{"-h", "--bogus"}, "unsupported option: --bogus"},
    };
    for (const auto& [arguments, expected] : cases)
        EXPECT_EQ(parsed(arguments), expected) << fmt::format("{}", arguments);
}

// The limits the runner gives every script's runtime (the largest text,
// the deepest XML tree): each a positive count, the last one given winning.
TEST(CommandLine, Limits) {
    auto limits = [](std::vector<std::string> arguments) -> std::string {
        auto result = parse_args(arguments);
        if (result.is_error())
            return result.error().message();
        // An unset limit shows as "default", so a row can tell an option not given from one given
        // the same number as the runtime's own default.
        auto shown = [](std::optional<uint64_t> limit) {
            return limit ? std::to_string(*limit) : std::string("default");
        };
        return shown(result.value().largest_text) + " " + shown(result.value().deepest_xml);
    };
    // 18446744073709551615 is the largest 64-bit count and still accepted. The last row shares its
    // beginning with --largest-text and must not be taken for it.
    const std::pair<std::vector<std::string>, std::string> cases[] = {
        {{"t"}, "default default"},
        {{"--largest-text=1048576"}, "1048576 default"},
        {{"--largest-text", "7", "--largest-text=9"}, "9 default"},
        {{"--largest-text=18446744073709551615"}, "18446744073709551615 default"},
        {{"--largest-text"}, "expected value after --largest-text"},
        {{"--deepest-xml=20000"}, "default 20000"},
        {{"--deepest-xml", "7", "--largest-text=5", "--deepest-xml=9"}, "5 9"},
        {{"--deepest-xml"}, "expected value after --deepest-xml"},
        {{"--largest-textual=5"}, "unsupported option: --largest-textual=5"},
    };
    for (const auto& [arguments, expected] : cases)
        EXPECT_EQ(limits(arguments), expected) << fmt::format("{}", arguments);
    // Unlike the debug level, a limit takes no plus sign. The last text is one more than 64 bits
    // hold and must be refused, not wrapped round to 0.
    for (std::string bad : {"", "0", "-1", "+5", "1k", " 5", "18446744073709551616"}) {
        // Joined with "=", the empty text arrives as an empty value and gets this message; a
        // separate option with nothing behind it gets "expected value after" instead.
        EXPECT_EQ(limits({"--largest-text=" + bad}),
                  "largest text must be a positive number of bytes")
            << bad;
        EXPECT_EQ(limits({"--deepest-xml=" + bad}),
                  "deepest XML tree must be a positive number of levels")
            << bad;
    }
}

// The same parser serves both programs, and the Program argument decides which options exist.
// Options of the runner alone are refused with the message any unknown option gets, wherever they
// stand among the arguments.
TEST(CommandLine, TheParseCheckProgramHasNoQuietModes) {
    EXPECT_EQ(parsed({"-q"}, Program::ParseFiles), "unsupported option: -q");
    EXPECT_EQ(parsed({"a", "-Q"}, Program::ParseFiles), "unsupported option: -Q");
    EXPECT_EQ(parsed({"--largest-text=5"}, Program::ParseFiles),
              "unsupported option: --largest-text=5");
    EXPECT_EQ(parsed({"--deepest-xml=5"}, Program::ParseFiles),
              "unsupported option: --deepest-xml=5");
    // The shared options keep their meaning here, and the quiet field stays at 0.
    EXPECT_EQ(parsed({"-d3", "--deny=x", "a"}, Program::ParseFiles),
              "paths=[\"a\"] I=[] deny=[\"x\"] modules=[] d=3 help=false quiet=0");
}

TEST(CommandLine, HelpTexts) {
    // Compared as a whole, so a new option, a changed default or a shifted column has to be
    // changed here as well.
    EXPECT_EQ(test_runner_help(),
              "Usage: tevo-core-run-tests [options] <test-file-or-directory> [...]\n"
              "Options:\n"
              "  -d[=N]                 set debug level (defaults to -d1)\n"
              "  -I/path/to/lib         add module include directory\n"
              "  -q                     quiet: print one result line per test file\n"
              "  -Q                     ultra-quiet: print one overall result line\n"
              "  --deny=CAP             deny runtime capability (repeatable or comma-separated)\n"
              "  --denymodule=MODULE    deny a specific module (repeatable or comma-separated)\n"
              "  --largest-text=BYTES   largest text one operation builds (defaults to 1 GiB)\n"
              "  --deepest-xml=LEVELS   deepest XML tree written or searched (defaults to 100000)\n"
              "  -h, --help             show this help\n");
}

TEST(FileCollection, ExtensionsAndComponentOrder) {
    // The extension is what follows the last dot, with its case kept. A dot that begins the name
    // starts no extension, so ".tvx" has none.
    EXPECT_EQ(file_extension("a.tvx"), "tvx");
    EXPECT_EQ(file_extension("x.tvx.bak"), "bak");
    EXPECT_EQ(file_extension(".tvx"), "");
    EXPECT_EQ(file_extension("noext"), "");
    EXPECT_EQ(file_extension("x.TVX"), "TVX");

    // Eleven paths that come down to eight: "t/./a.tvx", "t//a.tvx" and "t/a.tvx" have equal
    // components, as do "a/b.tvx" and "a/b.tvx/". An inner "." or a doubled slash counts for
    // nothing, while a leading "." is a component of its own.
    std::vector<std::string> paths = {"a-b.tvx",    "t/./a.tvx", "a/b.tvx",  "./z.tvx",
                                      "/abs/x.tvx", "../up.tvx", "t//a.tvx", "t/a.tvx",
                                      "a/b.tvx/",   "B.tvx",     "a.tvx"};
    // Whole components are compared, not the raw text: "a/b.tvx" goes before "a-b.tvx" because "a"
    // is a prefix of "a-b.tvx", though "-" is a lower byte than "/". Then "a-b.tvx" goes before
    // "a.tvx", as "-" is lower than ".", and capitals go before small letters.
    sort_and_dedupe(paths);
    // The root first, then a leading ".", then "..", then names by bytes;
    // the first of equal paths stays.
    EXPECT_EQ(paths, (std::vector<std::string>{"/abs/x.tvx", "./z.tvx", "../up.tvx", "B.tvx",
                                               "a/b.tvx", "a-b.tvx", "a.tvx", "t/./a.tvx"}));
}

} // namespace
} // namespace tevo::cli
