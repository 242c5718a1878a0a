/*
 * Takes one tree through the stages in order. A parse error returns at once and a validation error
 * returns with the source file attached, so in both cases neither inference nor the optimiser
 * runs. The test entry only fills in the options and then follows the same path.
 */
#include "passes/pipeline.h"

#include "front/entry.h"
#include "passes/infer.h"
#include "passes/optimizer.h"
#include "passes/sema.h"

namespace tevo {

Result<ProgramRef>
parse_program_with_compile_options_and_source_file(std::string_view source,
                                                   const CompileOptions& options,
                                                   std::optional<std::string_view> source_file) {
    ProgramRef program = TRY(parse_program_with_source_file(source, source_file));
    // Comes before the optimiser, so that validation judges the tree as parsed and not one with
    // folded or lowered nodes.
    if (options.validate) {
        if (Result<void> valid = sema::validate_program(*program); valid.is_error())
            return std::move(valid.release_error()).with_source_file(source_file);
    }
    if (options.infer)
        infer::annotate_program(*program);
    optimizer::optimize_program(*program, options.optimization, options.largest_text);
    return program;
}

Result<ProgramRef> parse_program_at_level_for_tests(std::string_view source, uint8_t level,
                                                    std::optional<std::string_view> source_file) {
    CompileOptions options;
    options.optimization = OptimizationOptions::for_level(level);
    options.validate = true;
    options.infer = true;
    return parse_program_with_compile_options_and_source_file(source, options, source_file);
}

} // namespace tevo
