/*
 * Measures how fast about 10 MiB of generated program goes through the parse entry point with
 * default compile options, in bytes per second.
 */
#include "front_corpus.h"
#include "passes/pipeline.h"

#include <benchmark/benchmark.h>

namespace {

void parse_large_program(benchmark::State& state) {
    // Built before the loop, so generating the text is not timed.
    const std::string source = tevo::bench::generated_program(10 * 1024 * 1024);
    for (auto _ : state) {
        auto program = tevo::parse_program_with_compile_options_and_source_file(
            source, tevo::CompileOptions{}, "bench.tvx");
        if (program.is_error())
            state.SkipWithError(program.error().display().c_str());
        benchmark::DoNotOptimize(program);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * source.size()));
}
BENCHMARK(parse_large_program)->Unit(benchmark::kMillisecond);

} // namespace
