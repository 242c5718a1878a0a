/*
 * Runs Tevo programs, given as text or as script files, over a list of optimisation levels with
 * the fast path on and off, and reports to GoogleTest where a run differs from the first. For the
 * comparison a run is reduced to one string. For script files, folder_setting first turns the
 * option and environment files of a folder into a ScriptSetting, which script_at_levels and
 * script_once then apply. Environment variables belong to the whole process, so they are set by an
 * object that must outlive the runs and puts the old values back.
 */
#include "script_harness.h"

#include "cli/options.h"
#include "runtime/modules/module_roots.h"
#include "runtime/runtime_inner.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>
#include <optional>
#include <pthread.h>
#include <sstream>

namespace tevo::testing {

namespace fs = std::filesystem;

Runtime runtime_at_level(uint8_t level) {
    Runtime runtime = Runtime::with_policy({}, {});
    // Starts from the runtime's own options and replaces just the optimisation part, so the other
    // compile options stay as they were.
    CompileOptions options = runtime.compile_options();
    options.optimization = OptimizationOptions::for_level(level);
    runtime.set_compile_options(std::move(options));
    return runtime;
}

namespace {

// Sets variables for as long as it lives, then puts back what was there.
class ScopedEnvironment {
public:
    explicit ScopedEnvironment(const std::vector<std::pair<std::string, std::string>>& variables) {
        for (const auto& [name, value] : variables) {
            const char* old = std::getenv(name.c_str());
            // An empty optional records that the variable was not set, which differs from set but
            // empty, so that the destructor removes it again. The old text is copied because
            // setenv may invalidate the pointer getenv gave.
            m_saved.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
            ::setenv(name.c_str(), value.c_str(), 1);
        }
    }
    ~ScopedEnvironment() {
        for (const auto& [name, old] : m_saved) {
            if (old)
                ::setenv(name.c_str(), old->c_str(), 1);
            else
                ::unsetenv(name.c_str());
        }
    }
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

private:
    std::vector<std::pair<std::string, std::optional<std::string>>> m_saved;
};

std::string outcome_text(const ScriptRun& run) {
    std::string text = run.output.stdout_text;
    if (run.result.is_error())
        text += "!" + run.result.error().display();
    return text;
}

} // namespace

std::string source_outcome(std::string_view source, uint8_t level, bool fast_path) {
    return outcome_text(run_source_at_level(source, level, 1, false, fast_path));
}

// With the default levels a program runs four times: level 0 with the fast path on, then off, and
// level 2 with it on, then off. The list must not be empty, since its first element is read
// unconditionally.
std::string source_outcome_at_levels(std::string_view source,
                                     std::initializer_list<uint8_t> levels) {
    const std::string first = source_outcome(source, *levels.begin());
    std::string last = first;
    for (uint8_t level : levels) {
        for (bool fast_path : {true, false}) {
            if (level == *levels.begin() && fast_path)
                continue; // the first run
            last = source_outcome(source, level, fast_path);
            // A non-fatal check, so the remaining combinations still run and each difference gets
            // its own message.
            EXPECT_EQ(last, first)
                << "level " << int(level) << " with the fast path " << (fast_path ? "on" : "off")
                << " differs from level " << int(*levels.begin()) << " for:\n"
                << source;
        }
    }
    return last;
}

void expect_script_cases(std::initializer_list<ScriptCase> cases) {
    for (const ScriptCase& c : cases)
        EXPECT_EQ(source_outcome_at_levels(c.source), c.expected) << c.source;
}

fs::path script_dir() {
    return TEVO_SCRIPT_DIR;
}

fs::path shared_module_root() {
    return TEVO_SHARED_MODULE_ROOT;
}

// Extensions are compared with their dot and in exact case, as in ".tvx". A root that does not
// exist gives an empty list.
std::vector<fs::path> files_under(const fs::path& root,
                                  std::initializer_list<std::string_view> extensions) {
    std::vector<fs::path> files;
    if (fs::exists(root))
        for (const auto& entry : fs::recursive_directory_iterator(root))
            if (entry.is_regular_file() &&
                std::find(extensions.begin(), extensions.end(),
                          entry.path().extension().string()) != extensions.end())
                files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    return files;
}

// A file that cannot be opened gives an empty string and no error; script_test.cpp relies on this
// for folders without a ONE_RUN file.
std::string read_file(const fs::path& file) {
    std::ifstream stream(file, std::ios::binary);
    std::stringstream text;
    text << stream.rdbuf();
    return text.str();
}

// Builds an argument list and lets the command line's own parser read it, so options mean here
// what they mean to the runner.
ScriptSetting folder_setting(const fs::path& folder) {
    constexpr std::pair<std::string_view, std::string_view> kPlaces[] = {
        {"@FIXTURES@", TEVO_FIXTURE_DIR},
        {"@BINARY@", TEVO_TEST_BINARY_DIR},
    };
    std::vector<std::string> arguments;
    if (std::ifstream file(folder / "RUNNER_OPTIONS"); file) {
        for (std::string line; std::getline(file, line);) {
            for (auto [mark, place] : kPlaces)
                if (size_t at = line.find(mark); at != std::string::npos)
                    line.replace(at, mark.size(), place);
            // A line is one argument, spaces included, so an option and its separate value take
            // two lines.
            arguments.push_back(line);
        }
    }
    // After the folder's own roots, as tests/CMakeLists.txt gives them to
    // the runner: the root of the started peers' modules, then the shared one.
    if (const char* peers = std::getenv("TEVO_PEERS"); peers && fs::exists(folder / "PEERS")) {
        arguments.push_back("-I");
        arguments.push_back(peers);
    }
    arguments.push_back("-I");
    arguments.push_back(shared_module_root().string());
    Result<cli::TestRunnerOptions> options = cli::parse_args(arguments);
    if (options.is_error()) {
        // The failure is recorded without ending the test; the caller goes on with an empty
        // setting.
        ADD_FAILURE() << (folder / "RUNNER_OPTIONS").string() << ": " << options.error().display();
        return {};
    }
    const cli::TestRunnerOptions& given = options.value();
    ScriptSetting setting;
    if (std::ifstream file(folder / "ENVIRONMENT"); file) {
        for (std::string line; std::getline(file, line);) {
            // Splits at the first equals sign: "A=b=c" sets A to "b=c". A line without one is
            // skipped.
            if (size_t equals = line.find('='); equals != std::string::npos)
                setting.environment.emplace_back(line.substr(0, equals), line.substr(equals + 1));
        }
    }
    setting.roots = module_search_roots({given.include_dirs.begin(), given.include_dirs.end()});
    setting.policy.denied_capabilities = {given.deny.begin(), given.deny.end()};
    setting.policy.denied_modules = {given.deny_modules.begin(), given.deny_modules.end()};
    if (given.largest_text)
        setting.policy.largest_text = *given.largest_text;
    if (given.deepest_xml)
        setting.policy.deepest_xml = *given.deepest_xml;
    return setting;
}

std::string describe(const ScriptRun& run) {
    std::string text = run.output.stdout_text;
    if (!run.output.stderr_text.empty())
        text += "\n[stderr]\n" + run.output.stderr_text;
    if (run.result.is_error())
        text += "\n[error] " + run.result.error().display();
    return text;
}

ScriptRun script_at_levels(const fs::path& script, const ScriptSetting& setting,
                           std::initializer_list<uint8_t> levels) {
    // Must be in place before the first run and live until the last, or the runs would see
    // different variables.
    ScopedEnvironment environment(setting.environment);
    ScriptRun last = run_script_at_level(script, *levels.begin(), setting.roots, setting.policy);
    const std::string first = describe(last);
    for (uint8_t level : levels) {
        for (bool fast_path : {true, false}) {
            if (level == *levels.begin() && fast_path)
                continue; // the first run
            last = run_script_at_level(script, level, setting.roots, setting.policy, fast_path);
            EXPECT_EQ(describe(last), first)
                << script.string() << ": level " << int(level) << " with the fast path "
                << (fast_path ? "on" : "off") << " differs from level " << int(*levels.begin());
        }
    }
    return last;
}

ScriptRun script_once(const fs::path& script, const ScriptSetting& setting) {
    ScopedEnvironment environment(setting.environment);
    return run_script_at_level(script, kOptimisedLevel, setting.roots, setting.policy);
}

// The body is passed by address, not copied, which holds because this function joins the thread
// before it returns.
void on_stack_of(size_t bytes, const std::function<void()>& body) {
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    pthread_attr_setstacksize(&attributes, bytes);
    pthread_t thread;
    auto enter = [](void* call) -> void* {
        (*static_cast<const std::function<void()>*>(call))();
        return nullptr;
    };
    int failed =
        pthread_create(&thread, &attributes, enter, const_cast<std::function<void()>*>(&body));
    pthread_attr_destroy(&attributes);
    // Returns on failure, so that a thread which was never created is not joined; the attributes
    // are already destroyed by then.
    ASSERT_EQ(failed, 0);
    pthread_join(thread, nullptr);
}

} // namespace tevo::testing
