/*
 * Builds a long source text for benchmarks by repeating one sample chunk, numbered copy by copy,
 * until the requested size is reached.
 */
#pragma once

#include <string>

namespace tevo::bench {

// A large, varied Tevo program of about `bytes` bytes, for front-end
// throughput measurements.
inline std::string generated_program(size_t bytes) {
    static const char* const kChunk = R"TEVO(
// A function with a loop, strings, templates and a regular expression.
function score_%(items, limit := 10) {
    let total := 0;
    for (item in items) {
        if (item ~ /^[a-z]+\d*$/i) {
            total += length item * 2.5E+1 - 0x1F;
        } else {
            total -= item.size(); // no match
        }
        last if total > limit;
    }
    say `score ${total} of ${limit}: ${"done"}`;
    return total;
}
class Point% { let x := 0; let y := 0; method norm() { return sqrt(x * x + y * y) } }
let values% := [1, 2, 3, "four", 'bytes', {a: 1, b: [true, false, null]}];
)TEVO";
    std::string out;
    // The text ends with the first whole copy that reaches `bytes`; a copy is shorter than 1024
    // bytes, so `out` never has to grow.
    out.reserve(bytes + 1024);
    for (int i = 0; out.size() < bytes; ++i) {
        std::string chunk = kChunk;
        // The digits put in hold no %, so the search runs out.
        for (size_t at = chunk.find('%'); at != std::string::npos; at = chunk.find('%'))
            chunk.replace(at, 1, std::to_string(i));
        out += chunk;
    }
    return out;
}

} // namespace tevo::bench
