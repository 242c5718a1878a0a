// The front end on any text: lexing, parsing, then validation, inference
// and optimisation at every level. Every tree is rendered back to source,
// which must parse again; the rendering of a tree as parsed must also read
// back as the same tree, so rendering it again gives the same text.

#include "front/entry.h"
#include "front/lexer.h"
#include "passes/pipeline.h"
#include "passes/source_renderer.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

using namespace tevo;

namespace {

constexpr uint8_t kLevels = 4; // 0 to 3: every level above selects nothing

ProgramRef reparse_rendering(const ast::Program& program, std::string& rendered) {
    rendered = codegen::render_statements(program.statements);
    Result<ProgramRef> again = parse_program_with_source_file(rendered, std::nullopt);
    if (again.is_error()) {
        fprintf(stderr, "the rendering does not parse back (%s):\n%s\n",
                again.error().display().c_str(), rendered.c_str());
        abort();
    }
    return again.release_value();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    (void)lex(text);
    Result<ProgramRef> parsed = parse_program_with_source_file(text, std::nullopt);
    if (parsed.is_error())
        return 0;
    std::string rendered;
    ProgramRef again = reparse_rendering(*parsed.value(), rendered);
    if (std::string second = codegen::render_statements(again->statements); second != rendered) {
        fprintf(stderr, "the rendering reads back as another tree:\n%s\nrenders as\n%s\n",
                rendered.c_str(), second.c_str());
        abort();
    }
    for (uint8_t level = 0; level < kLevels; ++level) {
        Result<ProgramRef> compiled = parse_program_at_level_for_tests(text, level);
        if (!compiled.is_error())
            reparse_rendering(*compiled.value(), rendered);
    }
    return 0;
}
