/*
 * Builds the Dicts that scripts see for a run or a pipeline. A single run's result starts as the
 * failed one from `failed_run`, and its maker overwrites the entries it knows better, so finished,
 * failed and timed-out runs share one set of keys. Output is decoded only for the Dict, while
 * `passed_on_bytes` gives the same stream undecoded. The pipeline Dict is read back out of its
 * steps by key, so a key renamed for runs must be renamed there too.
 */
#include "runtime/stdlib/proc/results.h"

#include "common/number_text.h"
#include "runtime/value/records.h"

#include <fmt/format.h>
#include <sys/stat.h>
#include <sys/wait.h>

namespace tevo::stdlib::proc {

namespace {

// SIGALRM, as a timer that ends a child reports it.
constexpr double kTimeoutSignal = 14;

Value command_value(const std::vector<std::string>& parts) {
    std::vector<Value> items;
    items.reserve(parts.size());
    for (const std::string& part : parts)
        items.push_back(Value::string(part));
    return make_array(Kind::Array, std::move(items));
}

Value text_value(std::string bytes) {
    return Value::string(decode_lenient(std::move(bytes)));
}

// Writes entries into one table through chained calls. Putting a key that is already there
// replaces its value, which lets results override the defaults. The pointer is plain, so a copy of
// this object writes to the same table.
class ResultDict {
public:
    // Nine is the number of keys in a run result, and also in a pipeline result.
    ResultDict() : m_table(new DictBuffer()) { m_table->entries.reserve(9); }
    ResultDict& put(const char* key, Value value) {
        m_table->entries.insert_or_assign(key, std::move(value));
        return *this;
    }
    ResultDict& number(const char* key, double value) { return put(key, Value::number(value)); }
    ResultDict& flag(const char* key, bool value) { return put(key, Value::boolean(value)); }
    Value finish() { return make_dict(Kind::Dict, m_table); }

private:
    DictBuffer* m_table;
};

// The entries every run result shares but for the outputs and codes.
ResultDict failed_run(const std::vector<std::string>& parts) {
    ResultDict result;
    result.flag("ok", false)
        .put("stdout", Value::string(""))
        .put("stderr", Value::string(""))
        .number("exit_code", 1)
        .number("signal", 0)
        .number("core_dump", 0)
        .flag("timed_out", false)
        .put("error", Value())
        .put("command", command_value(parts));
    return result;
}

} // namespace

Value process_output_result(const std::vector<std::string>& parts, const ProcOptions& options,
                            FinishedChild finished) {
    int status = finished.wait_status;
    bool signalled = WIFSIGNALED(status);
    Value output;
    // A stream that was neither captured nor merged shows as Null, while a captured child that
    // wrote nothing shows as an empty string.
    if (options.capture_stdout || options.merge_stderr) {
        std::string text = decode_lenient(std::move(finished.output));
        // Merging puts all of stderr after all of stdout, not in the order written. Each is
        // decoded apart, so a sequence cut off at the end of stdout cannot join with the first
        // bytes of stderr.
        if (options.merge_stderr)
            text += decode_lenient(std::move(finished.errors));
        output = Value::string(std::move(text));
    }
    Value errors;
    if (options.capture_stderr && !options.merge_stderr)
        errors = text_value(std::move(finished.errors));
    ResultDict result = failed_run(parts);
    // A child that exits with 3 gives `exit_code` 3 and `signal` 0; one ended by signal 9 gives
    // `exit_code` 1 and `signal` 9. Both have `ok` false.
    result.flag("ok", status == 0)
        .put("stdout", std::move(output))
        .put("stderr", std::move(errors))
        .number("exit_code", WIFEXITED(status) ? WEXITSTATUS(status) : 1)
        .number("signal", signalled ? WTERMSIG(status) : 0)
        .number("core_dump", signalled && WCOREDUMP(status) ? 1 : 0);
    return result.finish();
}

Value process_error_result(const std::vector<std::string>& parts, std::string error) {
    return failed_run(parts).put("error", Value::string(std::move(error))).finish();
}

Value process_timeout_result(const std::vector<std::string>& parts, const ProcOptions& options) {
    // The count is in nanoseconds: 1500000000 becomes 1.5 and the text "timeout after 1.5s".
    double seconds = options.timeout ? static_cast<double>(options.timeout->count()) / 1e9 : 0;
    return failed_run(parts)
        .number("signal", kTimeoutSignal)
        .flag("timed_out", true)
        .put("error", Value::string(fmt::format("timeout after {}s", number_text(seconds))))
        .finish();
}

std::string passed_on_bytes(const ProcOptions& options, const FinishedChild& finished) {
    std::string bytes;
    // The same condition as in `process_output_result`; change both together, or the next stage is
    // fed something other than what `stdout` shows.
    if (options.capture_stdout || options.merge_stderr)
        bytes = finished.output;
    if (options.merge_stderr)
        bytes += finished.errors;
    return bytes;
}

std::string process_spawn_error(std::string_view prefix, std::string_view cwd,
                                const TevoCoreError& error) {
    // Texts refused before any system call have no error number and are
    // not about the directory.
    if (error.os_error_number() != 0) {
        struct stat info {};
        std::string directory(cwd);
        // Asked only after the start has failed, to choose the wording: a missing directory is
        // named instead of the program. The prefix is left out in that case.
        if (stat(directory.c_str(), &info) != 0 || !S_ISDIR(info.st_mode))
            return fmt::format("could not change cwd to {}: {}", cwd, error.message());
    }
    if (prefix.empty())
        return error.message();
    return fmt::format("{}: {}", prefix, error.message());
}

Value pipeline_result_from_steps(std::vector<Value> steps) {
    bool ok = true;
    for (const Value& step : steps) {
        const Value* step_ok = dict_entry(&step, "ok");
        // A step without an `ok` entry counts as failed. With no steps at all `ok` stays true and
        // the codes are 0.
        ok = ok && step_ok && step_ok->is_truthy();
    }
    ResultDict result;
    result.flag("ok", ok);
    const Value* last = steps.empty() ? nullptr : &steps.back();
    // A Null output of the last step becomes an empty string here, though it stays Null inside
    // `steps`.
    result.put("stdout", Value::string(last ? dict_get_string(last, "stdout").value_or("") : ""))
        .put("stderr", Value::string(last ? dict_get_string(last, "stderr").value_or("") : ""));
    const Value* error = last ? dict_entry(last, "error") : nullptr;
    result.put("error", error ? *error : Value());
    for (const char* key : {"exit_code", "signal", "core_dump"})
        result.number(key, last ? dict_get_number(last, key).value_or(0) : 0);
    const Value* timed_out = last ? dict_entry(last, "timed_out") : nullptr;
    result.flag("timed_out", timed_out && timed_out->is_truthy());
    // `last`, `error` and `timed_out` point into the steps, so everything read through them must
    // come before this move.
    result.put("steps", make_array(Kind::Array, std::move(steps)));
    return result.finish();
}

} // namespace tevo::stdlib::proc
