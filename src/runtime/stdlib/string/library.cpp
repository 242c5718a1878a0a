// The export table of std/string and the argument counts each function
// takes; a count is checked before any argument is converted.

#include "runtime/collection/common.h"
#include "runtime/stdlib/string/arguments.h"
#include "runtime/stdlib/string/functions.h"
#include "runtime/stdlib/string/string_library.h"

namespace tevo::stdlib::string {

namespace {

template <Function F, size_t Count>
Result<Value> exactly(NativeCall& call) {
    TRY(collection::common::require_arity(call.name, call.positional(), Count));
    return F(call.runtime, call.positional());
}

template <Function F, size_t Minimum, size_t Maximum>
Result<Value> between(NativeCall& call) {
    TRY(require_count_between(call.name, call.positional(), Minimum, Maximum));
    return F(call.runtime, call.positional());
}

template <Function F, size_t Minimum>
Result<Value> at_least(NativeCall& call) {
    TRY(require_count_at_least(call.name, call.positional(), Minimum));
    return F(call.runtime, call.positional());
}

constexpr NativeFunctionRow kFunctions[] = {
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
};

// Exported too, but answered by std/internals, which the dispatcher asks
// first.
constexpr std::string_view kConverters[] = {"to_binary", "to_string"};

ExportTable exports(std::string_view) {
    ExportTable table;
    export_rows(table, kFunctions);
    for (std::string_view name : kConverters)
        export_function(table, name, name);
    return table;
}

} // namespace

const NativeLibrary library = {
    .exports = exports,
    .find_function = find_in_rows<kFunctions>,
};

} // namespace tevo::stdlib::string
