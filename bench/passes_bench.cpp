// Throughput of the tree passes over large generated programs: the bytes
// per second stay level as programs grow, in size and in nesting, when a
// pass is linear.

#include "front_corpus.h"
#include "passes/infer.h"
#include "passes/optimizer.h"
#include "passes/pipeline.h"
#include "passes/sema.h"
#include "passes/source_renderer.h"

#include <benchmark/benchmark.h>
#include <fmt/format.h>

namespace {

using tevo::ProgramRef;

ProgramRef parse(const std::string& source) {
    auto program = tevo::parse_program_with_compile_options_and_source_file(
        source, tevo::CompileOptions{}, "bench.tvx");
    return program.is_error() ? nullptr : program.release_value();
}

// Nested ifs and blocks, each declaring a name and using the names of the
// levels around it, `depth` levels deep, repeated to about `bytes` bytes.
std::string nested_program(size_t depth, size_t bytes) {
    std::string one;
    one += "let v0 := [0];\n";
    for (size_t level = 1; level <= depth; ++level) {
        one += fmt::format("if (v{0}) {{ let v{1} := v{0} _ {1}; x := v{1} |> f(^^, v0); ",
                           level - 1, level);
        if (level % 2 == 0)
            one += fmt::format("while (v{}) {{ last; }} ", level);
    }
    one += "say v0;";
    one.append(depth, '}');
    one += "\n";
    std::string out = "let x := 0; function f(a, b) { return a; }\n";
    while (out.size() < bytes)
        out += "{\n" + one + "}\n";
    return out;
}

// Runs `pass` on a fresh tree of `source` in every iteration; only the pass
// is timed.
template <typename Pass>
void run_pass(benchmark::State& state, const std::string& source, Pass pass) {
    for (auto _ : state) {
        state.PauseTiming();
        ProgramRef program = parse(source);
        if (!program) {
            state.SkipWithError("the generated program does not parse");
            return;
        }
        state.ResumeTiming();
        pass(*program);
        benchmark::DoNotOptimize(program);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * source.size()));
}

std::string corpus_of(const benchmark::State& state) {
    return tevo::bench::generated_program(static_cast<size_t>(state.range(0)));
}

void validate(benchmark::State& state) {
    std::string source = corpus_of(state);
    run_pass(state, source, [&](tevo::ast::Program& program) {
        if (tevo::sema::validate_program(program).is_error())
            state.SkipWithError("the generated program does not validate");
    });
}

void infer(benchmark::State& state) {
    run_pass(state, corpus_of(state),
             [](tevo::ast::Program& program) { tevo::infer::annotate_program(program); });
}

void optimize_level_2(benchmark::State& state) {
    run_pass(state, corpus_of(state), [](tevo::ast::Program& program) {
        tevo::optimizer::optimize_program(program, tevo::OptimizationOptions::for_level(2));
    });
}

void render(benchmark::State& state) {
    run_pass(state, corpus_of(state), [](tevo::ast::Program& program) {
        benchmark::DoNotOptimize(tevo::codegen::render_statements(program.statements));
    });
}

// Deep nesting must not make a pass quadratic: the same number of bytes
// at nesting 10 and at nesting 400. (Rendered text holds one tab per level
// on every line, so its size, and the renderer's time, grows with depth.)
void all_passes_nested(benchmark::State& state) {
    std::string source = nested_program(static_cast<size_t>(state.range(0)), 2 << 20);
    run_pass(state, source, [](tevo::ast::Program& program) {
        (void)tevo::sema::validate_program(program);
        tevo::infer::annotate_program(program);
        tevo::optimizer::optimize_program(program, tevo::OptimizationOptions::for_level(3));
    });
}

BENCHMARK(validate)->RangeMultiplier(4)->Range(1 << 20, 16 << 20)->Unit(benchmark::kMillisecond);
BENCHMARK(infer)->RangeMultiplier(4)->Range(1 << 20, 16 << 20)->Unit(benchmark::kMillisecond);
BENCHMARK(optimize_level_2)
    ->RangeMultiplier(4)
    ->Range(1 << 20, 16 << 20)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(render)->RangeMultiplier(4)->Range(1 << 20, 16 << 20)->Unit(benchmark::kMillisecond);
BENCHMARK(all_passes_nested)->Arg(10)->Arg(100)->Arg(400)->Unit(benchmark::kMillisecond);

} // namespace
