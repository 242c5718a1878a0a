/*
 * Measures how fast the lexer turns about 10 MiB of generated program into tokens, reported as
 * bytes per second and a token count.
 */
#include "front/lexer.h"
#include "front_corpus.h"

#include <benchmark/benchmark.h>

namespace {

void lex_large_program(benchmark::State& state) {
    const std::string source = tevo::bench::generated_program(10 * 1024 * 1024);
    size_t tokens = 0;
    for (auto _ : state) {
        auto result = tevo::lex(source);
        if (result.is_error())
            state.SkipWithError(result.error().display().c_str());
        tokens = result.value().tokens.size();
        benchmark::DoNotOptimize(result);
    }
    // Uses the real length, as the text overshoots the size asked for.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * source.size()));
    state.counters["tokens"] = static_cast<double>(tokens);
}
BENCHMARK(lex_large_program)->Unit(benchmark::kMillisecond);

} // namespace
