#pragma once

// What a process call asks for, read out of its arguments: the text of a
// value, the readers of an options Dict, the options of one run and the
// parsed command. Everything past this point is plain C++ data, so a run
// can go on off the interpreter thread.

#include "runtime/stdlib/sdk/native_runtime.h"

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tevo::stdlib::proc {

struct ProcOptions {
    // Bytes for the child's standard input; empty: no input.
    std::string stdin_bytes;
    // Set a variable, or remove it when there is no value.
    std::vector<std::pair<std::string, std::optional<std::string>>> env;
    std::optional<std::chrono::nanoseconds> timeout;
    bool capture_stdout = true;
    bool capture_stderr = true;
    bool merge_stderr = false;
};

struct ProcRunSpec {
    std::vector<std::string> parts; // the program first; never empty
    ProcOptions options;
    std::string cwd;
};

// Bytes as text, each ill-formed UTF-8 sequence replaced by U+FFFD.
std::string decode_lenient(std::string bytes);

// The text every command part, argument, option text and signal name is
// taken as: Null empty, Booleans as words, a String as it is, a
// BinaryString decoded leniently, a Number in its text form without an
// exponent (negative zero "-0"), anything else as it renders.
std::string render_string(const Value& value);

// Readers of one key of an options value. Nothing unless `options` is a
// Dict holding the key.
const Value* dict_entry(const Value* options, std::string_view key);
std::optional<bool> dict_bool(const Value* options, std::string_view key);
std::optional<std::string> dict_string(const Value* options, std::string_view key);
// A Null entry counts as absent.
std::optional<std::string> dict_get_string(const Value* options, std::string_view key);
std::optional<double> dict_get_number(const Value* options, std::string_view key);

// The number a seconds argument gives: Numbers as they are, Booleans 1 or
// 0, Strings read as floats; nothing for anything else.
std::optional<double> seconds_of(const Value& value);

ProcOptions proc_options(const Value* options);

// The parts of a command value: an Array's elements, a shared cell's
// content, or the one text of anything else.
std::vector<std::string> command_parts_from_value(const Value& value);

// The arguments of Proc.run and Proc.run_async: command, optional argv,
// optional options.
Result<ProcRunSpec> parse_run_spec(const Positional& arguments);

// The working directory an options value names, else the current one.
std::string run_directory(const Value* options);

} // namespace tevo::stdlib::proc
