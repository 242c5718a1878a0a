#pragma once

// The two doors into the front end. Every source text of the system passes
// through parse_program_with_compile_options_and_source_file.

#include "common/result.h"
#include "front/ast.h"
#include "passes/optimization_options.h"

#include <optional>
#include <string_view>

namespace tevo {

// Lexes, parses, then validates and annotates as the options ask, and runs
// the optimiser. Positioned errors carry `source_file` when one is given.
Result<ProgramRef>
parse_program_with_compile_options_and_source_file(std::string_view source,
                                                   const CompileOptions& options,
                                                   std::optional<std::string_view> source_file);

// For tests only: the whole pipeline as a script run has it (validation
// and inference on), at the given optimisation level, so that one script
// can be checked to behave alike at every level.
Result<ProgramRef>
parse_program_at_level_for_tests(std::string_view source, uint8_t level,
                                 std::optional<std::string_view> source_file = std::nullopt);

// One expression and nothing after it; no pass runs. The expression lives
// in the holder's arena.
struct ParsedExpression {
    ProgramRef holder;
    ast::Expr* expression;
};
Result<ParsedExpression>
parse_expression_with_source_file(std::string_view source,
                                  std::optional<std::string_view> source_file);

} // namespace tevo
