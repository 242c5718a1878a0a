// The parent: collects the test scripts, runs each one in a fresh copy of
// this program (one after another), echoes its output as it arrives, judges
// it by its exit status and its TAP output, and prints the result lines and
// total.

#include "cli/collect.h"
#include "cli/options.h"
#include "common/program_path.h"
#include "common/utf8.h"
#include "runner/child_process.h"
#include "runner/run_tests.h"
#include "runner/tap_check.h"

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tevo::runner {

namespace {

void write_out(int fd, std::string_view text) {
    while (!text.empty()) {
        ssize_t written = ::write(fd, text.data(), text.size());
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        text.remove_prefix(static_cast<size_t>(written));
    }
}

void fail_line(const std::string& text) {
    write_out(STDERR_FILENO, text + "\n");
}

std::string lossy(std::string_view bytes) {
    return utf8::is_valid(bytes) ? std::string(bytes) : utf8::encode(utf8::decode_lossy(bytes));
}

// How much of `bytes` leaves no character cut short at its end.
size_t whole_characters(std::string_view bytes) {
    for (size_t back = 1; back <= std::min<size_t>(3, bytes.size()); ++back) {
        auto byte = static_cast<unsigned char>(bytes[bytes.size() - back]);
        if ((byte & 0xC0) == 0x80)
            continue; // inside a character: look further back for its start
        size_t length = byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : byte >= 0xC0 ? 2 : 1;
        return length > back ? bytes.size() - back : bytes.size();
    }
    return bytes.size();
}

// A child's stream written on as it arrives, as valid UTF-8: a character
// split between two reads waits for its end. `line_ended` tells whether
// what was last written to the place it goes ended a line (or was nothing).
class LossyEcho {
public:
    LossyEcho(int fd, bool& line_ended) : m_fd(fd), m_line_ended(line_ended) {}

    void write(std::string_view piece) {
        m_pending += piece;
        size_t whole = whole_characters(m_pending);
        emit(lossy(std::string_view(m_pending).substr(0, whole)));
        m_pending.erase(0, whole);
    }

    void finish() {
        emit(lossy(m_pending));
        m_pending.clear();
    }

private:
    void emit(std::string_view text) {
        if (text.empty())
            return;
        write_out(m_fd, text);
        m_line_ended = text.back() == '\n';
    }

    int m_fd;
    std::string m_pending;
    bool& m_line_ended;
};

// Whether two descriptors write to one place (one terminal, file or pipe),
// where a line one leaves unended goes on with what the other writes next.
bool same_place(int a, int b) {
    struct stat first {};
    struct stat second {};
    return fstat(a, &first) == 0 && fstat(b, &second) == 0 && first.st_dev == second.st_dev &&
           first.st_ino == second.st_ino;
}

Result<std::string> running_executable() {
    std::error_code error;
    std::filesystem::path self = running_program_path(error);
    if (error)
        return TevoCoreError::cli(os_error_text(error.value()));
    return self.string();
}

// The command-line paths become the list of scripts: directories walked,
// files kept when they are "tvx" scripts, anything else skipped.
Result<std::vector<std::string>> collect_tests(const std::vector<std::string>& paths) {
    std::vector<std::string> files;
    for (const std::string& path : paths) {
        struct stat info {};
        if (stat(path.c_str(), &info) != 0)
            return TevoCoreError::cli(
                fmt::format("failed to stat {}: {}", path, os_error_text(errno)));
        if (S_ISDIR(info.st_mode))
            TRY(cli::collect_dir(path, {"tvx"}, files));
        else if (S_ISREG(info.st_mode) &&
                 cli::file_extension(std::filesystem::path(path).filename().string()) == "tvx")
            files.push_back(path);
    }
    cli::sort_and_dedupe(files);
    return files;
}

std::vector<std::string> child_arguments(const cli::TestRunnerOptions& options,
                                         const std::string& test) {
    std::vector<std::string> arguments{kRunOneArgument};
    for (const std::string& dir : options.include_dirs) {
        arguments.push_back("-I");
        arguments.push_back(dir);
    }
    for (const std::string& capability : options.deny) {
        arguments.push_back("--deny");
        arguments.push_back(capability);
    }
    for (const std::string& module : options.deny_modules) {
        arguments.push_back("--denymodule");
        arguments.push_back(module);
    }
    if (options.largest_text)
        arguments.push_back(fmt::format("--largest-text={}", *options.largest_text));
    if (options.deepest_xml)
        arguments.push_back(fmt::format("--deepest-xml={}", *options.deepest_xml));
    arguments.push_back(fmt::format("-d{}", options.debug_level));
    arguments.push_back(test);
    return arguments;
}

} // namespace

int run_parent_mode(std::span<const std::string> arguments) {
    Result<cli::TestRunnerOptions> parsed = cli::parse_args(arguments);
    if (parsed.is_error()) {
        fail_line(parsed.error().message());
        return 2;
    }
    const cli::TestRunnerOptions& options = parsed.value();
    if (options.help) {
        write_out(STDOUT_FILENO, cli::test_runner_help());
        return 0;
    }
    if (options.paths.empty()) {
        fail_line("usage: tevo-core-run-tests [options] <test-file-or-directory> [...]");
        return 2;
    }
    Result<std::vector<std::string>> tests = collect_tests(options.paths);
    if (tests.is_error()) {
        fail_line(tests.error().message());
        return 2;
    }

    Result<std::string> self = running_executable();
    if (self.is_error()) {
        fail_line(self.error().message());
        return 2;
    }
    std::string interpreter =
        (std::filesystem::path(self.value()).parent_path() / "tevo-core").string();
    struct stat info {};
    if (stat(interpreter.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) {
        fail_line(fmt::format("could not locate tevo-core binary next to {}", self.value()));
        return 2;
    }

    unsigned passed = 0;
    unsigned failed = 0;
    bool errors_shared_place = same_place(STDOUT_FILENO, STDERR_FILENO);
    for (const std::string& test : tests.value()) {
        Result<std::string> program = running_executable();
        if (program.is_error()) {
            fail_line(program.error().message());
            return 2;
        }
        TapCheck tap_check;
        bool output_line_ended = true;
        bool errors_line_ended = true;
        LossyEcho output(STDOUT_FILENO, output_line_ended);
        LossyEcho errors(STDERR_FILENO,
                         errors_shared_place ? output_line_ended : errors_line_ended);
        bool echo = options.quiet == 0;
        Result<ChildOutcome> run = run_child_process(
            program.value(), child_arguments(options, test), "TEVO=" + interpreter,
            [&](ChildStream stream, std::string_view piece) {
                if (stream == ChildStream::Output)
                    tap_check.feed(piece);
                if (echo)
                    (stream == ChildStream::Output ? output : errors).write(piece);
            });
        if (echo) {
            output.finish();
            errors.finish();
        }
        if (run.is_error()) {
            fail_line(fmt::format("failed to run {}: {}", test, run.error().message()));
            return 2;
        }
        const ChildOutcome& child = run.value();
        TapResult tap = tap_check.finish();
        bool ok = child.exited_normally && child.exit_status == 0 && tap.passed;
        ok ? ++passed : ++failed;
        if (options.quiet != 2) {
            std::string line = ok            ? fmt::format("✅  {}\n", test)
                               : tap.message ? fmt::format("❌  {} ({})\n", test, *tap.message)
                                             : fmt::format("❌  {}\n", test);
            // The verdict starts a line of its own, also after echoed output
            // that left its last line unended where the verdict goes.
            if (!output_line_ended)
                line.insert(0, "\n");
            write_out(STDOUT_FILENO, line);
        }
    }
    if ((options.quiet == 0 && passed + failed > 1) || options.quiet == 2) {
        write_out(STDOUT_FILENO, fmt::format("{}  total: {} passed, {} failed\n",
                                             failed == 0 ? "✅" : "❌", passed, failed));
    }
    return failed == 0 ? 0 : 1;
}

int run_tests_main(std::span<const std::string> arguments) {
    if (!arguments.empty() && arguments.front() == kRunOneArgument)
        return run_child_mode(arguments.subspan(1));
    return run_parent_mode(arguments);
}

} // namespace tevo::runner
