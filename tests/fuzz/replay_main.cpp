// Replays inputs through a fuzz entry point without libFuzzer: every file
// named, and every file in each folder named. The checked-in corpus (seeds
// and every crash ever found) runs this way under the sanitizers in ctest.
//
// `--random COUNT [SEED]` feeds COUNT pseudo-random inputs instead, for
// an entry point that reads its input as a string of choices (the script
// fuzzer): an optimised build runs them far faster than the coverage-
// guided build does, and a failing input is written to random-failure
// before it runs, so that it can be replayed.

#include "common/stack.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <string_view>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

void run(const std::string& bytes) {
    LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
}

void replay(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    run(std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()));
}

int run_random(uint64_t count, uint64_t seed) {
    std::mt19937_64 source(seed);
    std::uniform_int_distribution<size_t> length(8, 600);
    std::string bytes;
    for (uint64_t i = 0; i < count; ++i) {
        bytes.resize(length(source));
        for (char& byte : bytes)
            byte = static_cast<char>(source());
        std::ofstream("random-failure", std::ios::binary | std::ios::trunc) << bytes;
        run(bytes);
    }
    std::filesystem::remove("random-failure");
    std::printf("ran %llu random inputs from seed %llu\n", static_cast<unsigned long long>(count),
                static_cast<unsigned long long>(seed));
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    tevo::raise_stack_limit();
    if (argc >= 3 && std::string_view(argv[1]) == "--random")
        return run_random(std::strtoull(argv[2], nullptr, 10),
                          argc >= 4 ? std::strtoull(argv[3], nullptr, 10) : 1);
    size_t count = 0;
    for (int i = 1; i < argc; ++i) {
        std::filesystem::path path(argv[i]);
        std::vector<std::filesystem::path> files;
        if (std::filesystem::is_directory(path)) {
            for (const auto& entry : std::filesystem::directory_iterator(path))
                if (entry.is_regular_file())
                    files.push_back(entry.path());
        } else {
            files.push_back(path);
        }
        for (const auto& file : files) {
            replay(file);
            ++count;
        }
    }
    std::printf("replayed %zu inputs\n", count);
    return count == 0 ? 1 : 0;
}
