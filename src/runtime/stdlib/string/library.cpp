// The rows of std/string and the argument counts each function takes; a
// count is checked before any argument is converted.

#include "runtime/stdlib/sdk/sdk.h"
#include "runtime/stdlib/string/arguments.h"
#include "runtime/stdlib/string/functions.h"
#include "runtime/stdlib/string/string_library.h"

namespace tevo::stdlib::string {

namespace {

// The function is a template argument, so each row gets a plain function of its own with the count
// built in. TRY returns the count error before F runs, so F may index its first Count arguments
// without a check.
template <Function F, size_t Count>
Result<Value> exactly(NativeCall& call) {
    TRY(expect_count(call, Count));
    return F(call.runtime, call.positional());
}

template <Function F, size_t Minimum, size_t Maximum>
Result<Value> between(NativeCall& call) {
    // The wording goes in as a callable that names the called function and both bounds.
    TRY(expect_count_worded(call.positional().size(), Minimum, Maximum,
                            [&] { return count_between_wording(call.name, Minimum, Maximum); }));
    return F(call.runtime, call.positional());
}

template <Function F, size_t Minimum>
Result<Value> at_least(NativeCall& call) {
    // SIZE_MAX as the maximum leaves the count without an upper bound.
    TRY(expect_count_worded(call.positional().size(), Minimum, SIZE_MAX,
                            [&] { return count_at_least_wording(call.name, Minimum); }));
    return F(call.runtime, call.positional());
}

// The bounds must agree with what each function indexes. For instance, substr reads arguments 0
// and 1 unchecked and looks for a third by size, hence 2 to 3; lowering a minimum here would let
// it read past the arguments.
constexpr FunctionRow kFunctions[] = {
    {"join", exactly<join, 2>},
    {"substr", between<substr, 2, 3>},
    {"trim", exactly<trim, 1>},
    {"chomp", exactly<chomp, 1>},
    {"pad", between<pad, 2, 4>},
    {"title", exactly<title, 1>},
    {"snake", exactly<snake, 1>},
    {"kebab", exactly<kebab, 1>},
    {"camel", exactly<camel, 1>},
    {"index", between<index, 2, 3>},
    {"rindex", between<rindex, 2, 3>},
    {"contains", exactly<contains, 2>},
    {"chr", exactly<chr, 1>},
    {"ord", between<ord, 1, 2>},
    {"starts_with", exactly<starts_with, 2>},
    {"ends_with", exactly<ends_with, 2>},
    {"replace", between<replace, 3, 4>},
    {"search", between<search, 2, 3>},
    {"matches", between<matches, 2, 3>},
    {"sprint", at_least<sprint, 1>},
    {"split", between<split, 2, 3>},
    {"pattern_to_regexp", between<pattern_to_regexp, 1, 2>},
    {"quotemeta", exactly<quotemeta, 1>},
    // Bound here too, but served by std/internals.
    {.name = "to_binary"},
    {.name = "to_string"},
};

constexpr ImportPath kPaths[] = {{.path = "std/string", .functions = kFunctions}};

} // namespace

// The span points into a constant with static storage, so it stays valid after the return.
std::span<const ImportPath> import_paths() {
    return kPaths;
}

} // namespace tevo::stdlib::string
