#pragma once

// The front end's doors: source text in, a syntax tree out. No pass runs
// here; the pipeline that validates, infers and optimises sits one layer
// up (passes/pipeline.h).

#include "common/result.h"
#include "front/ast.h"

#include <optional>
#include <string_view>

namespace tevo {

// Lexes and parses a whole program and checks its height. Positioned
// errors carry `source_file` when one is given.
Result<ProgramRef> parse_program_with_source_file(std::string_view source,
                                                  std::optional<std::string_view> source_file);

// One expression and nothing after it. The expression lives in the
// holder's arena.
struct ParsedExpression {
    ProgramRef holder;
    ast::Expr* expression;
};
Result<ParsedExpression>
parse_expression_with_source_file(std::string_view source,
                                  std::optional<std::string_view> source_file);

} // namespace tevo
