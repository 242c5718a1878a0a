#pragma once

// The whole way from source text to a runnable tree: parse, then
// validate, infer and optimise as the compile options ask. Script runs,
// module loads, std/eval and the parse-check program all come through
// here.

#include "common/result.h"
#include "front/ast.h"
#include "passes/optimization_options.h"

#include <optional>
#include <string_view>

namespace tevo {

Result<ProgramRef>
parse_program_with_compile_options_and_source_file(std::string_view source,
                                                   const CompileOptions& options,
                                                   std::optional<std::string_view> source_file);

// For tests only: the pipeline as a script run has it (validation and
// inference on) at the given optimisation level, so that one script can be
// checked to behave alike at every level.
Result<ProgramRef>
parse_program_at_level_for_tests(std::string_view source, uint8_t level,
                                 std::optional<std::string_view> source_file = std::nullopt);

} // namespace tevo
