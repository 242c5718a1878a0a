// Programs of the core grammar (see script_programs.h), run four ways.

#include "script_programs.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return tevo::script_fuzz::run_four_ways(data, size, tevo::script_fuzz::kCoreGrammar);
}
