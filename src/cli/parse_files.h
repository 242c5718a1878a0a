#pragma once

// The whole of the program tevo-core-parse-files: it checks that script
// and module files lex, parse, validate and type-annotate, and prints one
// line per file and a total.

#include <cstdio>
#include <span>
#include <string>

namespace tevo::cli {

// Runs the program on its arguments (without the program name), writing
// result lines to `out` and errors to `err`. Returns the exit status: 0
// when every file passed (or there was none), 1 when one failed, 2 for a
// usage or setup error.
int run_parse_files(std::span<const std::string> arguments, std::FILE* out, std::FILE* err);

} // namespace tevo::cli
