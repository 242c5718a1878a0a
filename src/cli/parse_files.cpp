/*
 * Expands the arguments into one list of script files, runs each through the front end and prints
 * a verdict per file. The work goes in phases: look for help, parse the options, turn paths into
 * files, check the files. Any fault in the first phases ends the run with status 2 before a single
 * verdict is printed, so one missing path among good ones means that nothing is checked.
 */
#include "cli/parse_files.h"

#include "cli/collect.h"
#include "cli/options.h"
#include "common/utf8.h"
#include "passes/pipeline.h"

#include <cerrno>
#include <fcntl.h>
#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tevo::cli {

namespace {

const std::initializer_list<std::string_view> kSourceExtensions = {"tvx", "tvm"};

// The whole file, or nothing when it cannot be read.
std::optional<std::string> read_file(const std::string& path) {
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    std::string text;
    char buffer[65536];
    for (;;) {
        ssize_t count = read(fd, buffer, sizeof buffer);
        // A signal can interrupt the read before any byte arrives; retrying keeps that from
        // counting as an unreadable file.
        if (count < 0 && errno == EINTR)
            continue;
        if (count < 0) {
            close(fd);
            return std::nullopt;
        }
        if (count == 0)
            break;
        text.append(buffer, static_cast<size_t>(count));
    }
    close(fd);
    return text;
}

// Lexes, parses, validates and annotates; nothing is optimised.
bool checks(const std::string& path) {
    std::optional<std::string> text = read_file(path);
    // A file that cannot be read or is not valid UTF-8 is a failed check, not a setup error, so
    // the remaining files are still checked.
    if (!text || !utf8::is_valid(*text))
        return false;
    CompileOptions options;
    options.optimization = OptimizationOptions::for_level(0);
    options.validate = true;
    options.infer = true;
    return !parse_program_with_compile_options_and_source_file(*text, options, std::nullopt)
                .is_error();
}

int setup_error(std::FILE* err, std::string_view message) {
    fmt::print(err, "{}\n", message);
    return 2;
}

} // namespace

int run_parse_files(std::span<const std::string> arguments, std::FILE* out, std::FILE* err) {
    // The help wins wherever it stands, over every error.
    for (const std::string& argument : arguments) {
        // This scan runs before parse_args because that stops at its first fault. It looks at
        // every argument, so "--help" wins even after "--" or where an option expects its value.
        if (argument == "-h" || argument == "--help") {
            fmt::print(out, "{}", parse_files_help());
            return 0;
        }
    }
    Result<TestRunnerOptions> parsed = parse_args(arguments, Program::ParseFiles);
    if (parsed.is_error())
        return setup_error(err, parsed.error().message());
    const std::vector<std::string>& paths = parsed.value().paths;
    if (paths.empty())
        return setup_error(err, "usage: tevo-core-parse-files [options] <file-or-directory> [...]");

    std::vector<std::string> files;
    for (const std::string& path : paths) {
        struct stat metadata;
        // stat follows symbolic links, so a link to a directory is handled as a directory.
        if (stat(path.c_str(), &metadata) != 0)
            return setup_error(err,
                               fmt::format("failed to stat {}: {}", path, os_error_text(errno)));
        if (S_ISDIR(metadata.st_mode)) {
            if (Result<void> collected = collect_dir(path, kSourceExtensions, files);
                collected.is_error())
                return setup_error(err, collected.error().message());
        } else if (S_ISREG(metadata.st_mode)) {
            // Only the last path component is examined, so a dot in a directory name cannot pass
            // for an extension: "lib.tvm/readme" is looked up as "readme".
            std::string_view name = path;
            if (size_t slash = name.rfind('/'); slash != std::string_view::npos)
                name.remove_prefix(slash + 1);
            std::string_view extension = file_extension(name);
            // A named file with another extension is skipped without a message. If nothing else
            // was given, the list stays empty and the run returns 0.
            if (extension == "tvx" || extension == "tvm")
                files.push_back(path);
        }
    }
    sort_and_dedupe(files);

    size_t passed = 0;
    size_t failed = 0;
    for (const std::string& file : files) {
        bool ok = checks(file);
        fmt::print(out, "{}  {}\n", ok ? "✅" : "❌", file);
        // Flushing here makes each verdict visible before the next check begins, even when the
        // output is a pipe.
        std::fflush(out);
        ++(ok ? passed : failed);
    }
    if (passed + failed > 1)
        fmt::print(out, "{}  total: {} passed, {} failed\n", failed == 0 ? "✅" : "❌", passed,
                   failed);
    return failed == 0 ? 0 : 1;
}

} // namespace tevo::cli
