// tevo-core-parse-files: checks that Tevo script and module files lex,
// parse and validate, one result line per file.

#include "cli/parse_files.h"
#include "common/stack.h"

#include <string>
#include <vector>

int main(int argc, char** argv) {
    tevo::raise_stack_limit();
    std::vector<std::string> arguments(argv + 1, argv + argc);
    return tevo::cli::run_parse_files(arguments, stdout, stderr);
}
