/*
 * Turns a command line into TestRunnerOptions for two programs that share one parser, and holds
 * their help texts. parse_args goes through the arguments once, left to right, and the first
 * matching case wins; options and paths may be mixed. Single values are overwritten by later ones,
 * while lists and paths add up. The first fault ends parsing with a Cli error, and the options
 * gathered so far are dropped.
 */
#include "cli/options.h"

#include "common/utf8.h"
#include "common/white_space.h"

#include <charconv>
#include <fmt/format.h>

namespace tevo::cli {

namespace {

TevoCoreError expected_value(std::string_view option) {
    return TevoCoreError::cli(fmt::format("expected value after {}", option));
}

TevoCoreError debug_level_error() {
    return TevoCoreError::cli("debug level must be a non-negative integer");
}

// The runner's limits of every script's runtime: each a positive count,
// the last one given winning.
struct LimitOption {
    std::string_view name;
    // Points at the member to set, so one case in parse_args serves every row of the table.
    std::optional<uint64_t> TestRunnerOptions::*field;
    std::string_view fault;
};
constexpr LimitOption kLimitOptions[] = {
    {"--largest-text", &TestRunnerOptions::largest_text,
     "largest text must be a positive number of bytes"},
    {"--deepest-xml", &TestRunnerOptions::deepest_xml,
     "deepest XML tree must be a positive number of levels"},
};

// The limit an argument sets, as "--name VALUE" or "--name=VALUE".
const LimitOption* limit_option(std::string_view argument) {
    // The character after the name must be "=" or the end, so "--largest-textual" is no limit and
    // ends up as an unsupported option.
    for (const LimitOption& limit : kLimitOptions)
        if (argument.starts_with(limit.name) &&
            (argument.size() == limit.name.size() || argument[limit.name.size()] == '='))
            return &limit;
    return nullptr;
}

// Decimal digits that fit in 64 bits and are not zero.
Result<uint64_t> parse_limit(std::string_view text, const LimitOption& limit) {
    uint64_t count = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), count);
    // The empty test comes first because front() needs a character. "12k" fails because reading
    // stops at the "k", and 18446744073709551616 because it is one more than 64 bits hold.
    if (text.empty() || text.front() < '0' || text.front() > '9' || error != std::errc() ||
        end != text.data() + text.size() || count == 0)
        return TevoCoreError::cli(std::string(limit.fault));
    return count;
}

// Cuts a list at every ",", trims each piece of Unicode white space and
// keeps the pieces that are not empty.
void append_list(std::vector<std::string>& out, std::string_view value) {
    // " a, b,,c" adds "a", "b" and "c"; an empty value adds nothing.
    for (;;) {
        size_t comma = value.find(',');
        // Trimming works on code points, as white space outside ASCII takes several bytes in
        // UTF-8.
        std::u32string piece = utf8::decode_lossy(value.substr(0, comma));
        size_t first = 0;
        size_t last = piece.size();
        while (first < last && is_white_space(piece[first]))
            ++first;
        while (last > first && is_white_space(piece[last - 1]))
            --last;
        if (first < last)
            out.push_back(utf8::encode(std::u32string_view(piece).substr(first, last - first)));
        // The piece after the last comma has been handled by now. With "a," that is one more round
        // on an empty piece, which adds nothing.
        if (comma == std::string_view::npos)
            return;
        value.remove_prefix(comma + 1);
    }
}

// Empty text is not a number, which is what rejects a lone "+" in parse_debug_level.
bool all_ascii_digits(std::string_view text) {
    for (char c : text) {
        if (c < '0' || c > '9')
            return false;
    }
    return !text.empty();
}

std::string option_line(std::string_view option, std::string_view description) {
    // Pads the option to 23 columns so that the descriptions line up; a longer option would push
    // its description right, not be cut.
    return fmt::format("  {:<23}{}\n", option, description);
}

} // namespace

Result<uint32_t> parse_debug_level(std::string_view text) {
    // "-d=" with nothing after it means the same as "-d".
    if (text.empty())
        return uint32_t{1};
    // from_chars takes no plus sign, so one is removed here: "+3" gives 3, while "++3" fails the
    // digit test.
    if (text.front() == '+')
        text.remove_prefix(1);
    if (!all_ascii_digits(text))
        return debug_level_error();
    uint32_t level = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), level);
    // Only digits are left, so this catches numbers too large for 32 bits, from 4294967296 on.
    if (error != std::errc() || end != text.data() + text.size())
        return debug_level_error();
    return level;
}

// Exact spellings are tested before prefixes, and the general "-" case comes after all known
// options; a new option has to go above it.
Result<TestRunnerOptions> parse_args(std::span<const std::string> arguments, Program program) {
    TestRunnerOptions options;
    for (size_t i = 0; i < arguments.size(); ++i) {
        std::string_view argument = arguments[i];
        // Takes the following argument and moves `i` past it, so the loop does not read it again.
        // It is taken whatever it looks like: "-I -q" adds a directory named "-q".
        auto next_value = [&](std::string_view option) -> Result<std::string> {
            if (i + 1 >= arguments.size())
                return expected_value(option);
            return arguments[++i];
        };
        if (argument == "-h" || argument == "--help") {
            // Parsing goes on after a help request, so a bad option later on is still an error.
            options.help = true;
        } else if (program == Program::TestRunner && (argument == "-q" || argument == "-Q")) {
            // The two do not add up; the last one given decides.
            options.quiet = argument == "-q" ? 1 : 2;
        } else if (argument == "--") {
            // Everything after "--" is a path, even when it starts with "-".
            options.paths.insert(options.paths.end(),
                                 arguments.begin() + static_cast<ptrdiff_t>(i) + 1,
                                 arguments.end());
            break;
        } else if (const LimitOption* limit =
                       program == Program::TestRunner ? limit_option(argument) : nullptr) {
            // limit_option has made sure that a longer argument has "=" right after the name, so
            // the value starts one past it: "--deepest-xml=50" has a name of 13 characters and its
            // value at 14.
            std::string value = argument.size() == limit->name.size()
                                    ? TRY(next_value(limit->name))
                                    : std::string(argument.substr(limit->name.size() + 1));
            options.*(limit->field) = TRY(parse_limit(value, *limit));
        } else if (argument == "-I") {
            options.include_dirs.push_back(TRY(next_value("-I")));
        } else if (argument == "-d") {
            // Takes no separate value: in "-d 3" the "3" becomes a path.
            options.debug_level = 1;
        } else if (argument == "--deny") {
            append_list(options.deny, TRY(next_value("--deny")));
        } else if (argument == "--denymodule") {
            append_list(options.deny_modules, TRY(next_value("--denymodule")));
        } else if (argument.size() > 2 && argument.starts_with("-I")) {
            options.include_dirs.emplace_back(argument.substr(2));
        } else if (argument.starts_with("-d=")) {
            options.debug_level = TRY(parse_debug_level(argument.substr(3)));
        } else if (argument.starts_with("-d") && all_ascii_digits(argument.substr(2))) {
            // "-d3" is level 3. Without the digit test "-dx" would be reported as a bad level, not
            // as an unsupported option; "-d+3" is unsupported too, though "-d=+3" is accepted.
            options.debug_level = TRY(parse_debug_level(argument.substr(2)));
        } else if (argument.starts_with("--deny=")) {
            // 7 is the length of "--deny=". The "=" in the prefix keeps "--denymodule=" from
            // matching here.
            append_list(options.deny, argument.substr(7));
        } else if (argument.starts_with("--denymodule=")) {
            append_list(options.deny_modules, argument.substr(13));
        } else if (argument.starts_with("-")) {
            // A lone "-" ends here too; it does not stand for standard input.
            return TevoCoreError::cli(fmt::format("unsupported option: {}", argument));
        } else {
            options.paths.emplace_back(argument);
        }
    }
    return options;
}

std::string test_runner_help() {
    return "Usage: tevo-core-run-tests [options] <test-file-or-directory> [...]\n"
           "Options:\n" +
           option_line("-d[=N]", "set debug level (defaults to -d1)") +
           option_line("-I/path/to/lib", "add module include directory") +
           option_line("-q", "quiet: print one result line per test file") +
           option_line("-Q", "ultra-quiet: print one overall result line") +
           option_line("--deny=CAP", "deny runtime capability (repeatable or comma-separated)") +
           option_line("--denymodule=MODULE",
                       "deny a specific module (repeatable or comma-separated)") +
           option_line("--largest-text=BYTES",
                       "largest text one operation builds (defaults to 1 GiB)") +
           option_line("--deepest-xml=LEVELS",
                       "deepest XML tree written or searched (defaults to 100000)") +
           option_line("-h, --help", "show this help");
}

std::string parse_files_help() {
    // Leaves out -q, -Q and the two limits, which parse_args accepts for the test runner only.
    return "Usage: tevo-core-parse-files [options] <file-or-directory> [...]\n"
           "Options:\n" +
           option_line("-d[=N]", "set debug level (accepted for CLI parity)") +
           option_line("-I/path/to/lib", "add module include directory (accepted for CLI parity)") +
           option_line("--deny=CAP", "deny runtime capability (accepted for CLI parity)") +
           option_line("--denymodule=MODULE", "deny a specific module (accepted for CLI parity)") +
           option_line("-h, --help", "show this help");
}

} // namespace tevo::cli
