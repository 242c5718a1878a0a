/*
 * Turns the arguments of a call into a ProcRunSpec that holds only copied strings, flags and a
 * duration. `parse_run_spec` gathers the command parts, then reads the third argument through
 * `proc_options` and `run_directory`. Both rely on `dict_entry`, which takes a null pointer, a
 * value that is no Dict and a missing key alike, so its callers need no checks of their own. Only
 * a wrong argument count or an empty command fails; an unusable timeout or `env` is ignored.
 */
#include "runtime/stdlib/proc/run_spec.h"

#include "common/number_text.h"
#include "common/system_wait.h"
#include "common/utf8.h"
#include "runtime/platform/paths.h"
#include "runtime/stdlib/sdk/sdk.h"
#include "runtime/value/text_scan.h"

#include <cmath>

namespace tevo::stdlib::proc {

namespace {

// A Dict, or the Dict a shared cell holds.
const Value* dict_through_cell(const Value& value) {
    const Value& plain = through_cells(value);
    return plain.is(Kind::Dict) ? &plain : nullptr;
}

std::optional<double> float_of_text(std::string_view text) {
    double number = 0;
    if (!reads_as_float(text, &number))
        return std::nullopt;
    return number;
}

std::vector<std::string> rendered_items(const Value& array) {
    std::vector<std::string> texts;
    texts.reserve(array_items(array).size());
    for (const Value& item : array_items(array))
        texts.push_back(render_string(item));
    return texts;
}

} // namespace

std::string decode_lenient(std::string bytes) {
    return utf8::is_valid(bytes) ? std::move(bytes) : utf8::encode(utf8::decode_lossy(bytes));
}

std::string render_string(const Value& value) {
    switch (value.kind()) {
    case Kind::Null: return {};
    case Kind::Boolean: return value.as_boolean() ? "true" : "false";
    case Kind::String: return std::string(value.text());
    case Kind::BinaryString: return decode_lenient(std::string(value.text()));
    case Kind::Number: {
        double number = value.as_number();
        // Negative zero also equals 0, so the sign bit is what tells the two apart.
        return number == 0 && std::signbit(number) ? "-0" : number_text(number);
    }
    default: return value.render();
    }
}

// The pointer leads into the Dict's own table and is good only while that entry stays there; the
// readers below copy what they need.
const Value* dict_entry(const Value* options, std::string_view key) {
    if (!options || !options->is(Kind::Dict))
        return nullptr;
    const auto& entries = dict_buffer(*options).entries;
    auto found = entries.find(std::string(key));
    return found == entries.end() ? nullptr : &found->second;
}

std::optional<bool> dict_bool(const Value* options, std::string_view key) {
    const Value* entry = dict_entry(options, key);
    if (!entry || entry->is_null())
        return std::nullopt;
    switch (entry->kind()) {
    case Kind::Boolean: return entry->as_boolean();
    case Kind::Number: return entry->as_number() != 0;
    // Any non-empty text is true, so the strings "false" and "0" both switch an option on.
    case Kind::String: return !entry->text().empty();
    default: return entry->is_truthy();
    }
}

std::optional<std::string> dict_string(const Value* options, std::string_view key) {
    const Value* entry = dict_entry(options, key);
    if (!entry)
        return std::nullopt;
    // A Null entry gives an empty string here, since Null renders as empty; only a missing key
    // gives nothing. `dict_get_string` differs in just this.
    return render_string(*entry);
}

std::optional<std::string> dict_get_string(const Value* options, std::string_view key) {
    const Value* entry = dict_entry(options, key);
    if (!entry || entry->is_null())
        return std::nullopt;
    return render_string(*entry);
}

std::optional<double> seconds_of(const Value& value) {
    switch (value.kind()) {
    case Kind::Number: return value.as_number();
    case Kind::Boolean: return value.as_boolean() ? 1.0 : 0.0;
    case Kind::String: return float_of_text(value.text());
    default: return std::nullopt;
    }
}

std::optional<double> dict_get_number(const Value* options, std::string_view key) {
    const Value* entry = dict_entry(options, key);
    return entry ? seconds_of(*entry) : std::nullopt;
}

ProcOptions proc_options(const Value* options) {
    ProcOptions read;
    if (!options || !options->is(Kind::Dict))
        return read;
    // A missing or Null flag takes the default given here, which must match the defaults in
    // ProcOptions used when there is no Dict.
    read.capture_stdout = dict_bool(options, "capture_stdout").value_or(true);
    read.capture_stderr = dict_bool(options, "capture_stderr").value_or(true);
    read.merge_stderr = dict_bool(options, "merge_stderr").value_or(false);
    // Bytes reach the child as they are; any other value as its text.
    const Value* input = dict_entry(options, "stdin");
    // Bytes are taken before `render_string` can see them, because it would replace ill-formed
    // UTF-8. A Null `stdin` renders as empty and so means no input.
    if (input && input->is(Kind::BinaryString))
        read.stdin_bytes = std::string(input->text());
    else if (input)
        read.stdin_bytes = render_string(*input);
    if (const Value* timeout = dict_entry(options, "timeout")) {
        std::optional<double> seconds = seconds_of(*timeout);
        // Zero, negative, infinite and NaN seconds leave the timeout unset, which means no limit.
        // The string "2" gives two seconds, just as the number 2 does.
        if (seconds && std::isfinite(*seconds) && *seconds > 0)
            read.timeout = system_wait::positive<std::chrono::nanoseconds>(*seconds);
    }
    if (const Value* env = dict_entry(options, "env")) {
        if (const Value* table = dict_through_cell(*env)) {
            // A Null value removes the variable from the child's environment, while an empty
            // string sets it to nothing.
            for (const auto& [name, value] : dict_buffer(*table).entries)
                read.env.emplace_back(name, value.is_null() ? std::nullopt
                                                            : std::optional(render_string(value)));
        }
    }
    return read;
}

std::vector<std::string> command_parts_from_value(const Value& value) {
    const Value& plain = through_cells(value);
    if (plain.is(Kind::Array))
        return rendered_items(plain);
    return {render_string(plain)};
}

std::string run_directory(const Value* options) {
    std::optional<std::string> cwd = dict_string(options, "cwd");
    return cwd ? std::move(*cwd) : platform::cwd_path();
}

Result<ProcRunSpec> parse_run_spec(const Positional& arguments) {
    // The count is checked first, so `arguments[0]` exists below.
    if (arguments.empty() || arguments.size() > 3)
        return TevoCoreError::runtime(
            "Proc.run() expects command, optional argv, and optional options");
    ProcRunSpec spec;
    spec.parts = command_parts_from_value(arguments[0]);
    // Command ["git", "log"] with argv ["-1"] gives the parts git, log, -1. A second argument that
    // is not an Array adds no parts.
    if (arguments.size() >= 2 && arguments[1].is(Kind::Array)) {
        std::vector<std::string> argv = rendered_items(arguments[1]);
        spec.parts.insert(spec.parts.end(), std::make_move_iterator(argv.begin()),
                          std::make_move_iterator(argv.end()));
    }
    // Checked after argv is appended, so an empty command Array takes its program from argv: []
    // with ["ls"] runs ls. A Null command is one empty part and fails here.
    if (spec.parts.empty() || spec.parts.front().empty())
        return TevoCoreError::runtime("Proc.run() command must not be empty");
    // Options are read from the third place only, so a caller without argv still has to pass
    // something second, as `proc_pipeline` does with an empty Array.
    const Value* options = arguments.size() == 3 ? &arguments[2] : nullptr;
    spec.options = proc_options(options);
    spec.cwd = run_directory(options);
    return spec;
}

} // namespace tevo::stdlib::proc
