// The XML parser on any input, then what scripts do with a parsed tree:
// serialising it (the text written parses again and is written the same),
// a deep copy (serialised like the original), text content, tag-name
// queries and a few XPath expressions. Each input gets a runtime of its
// own, whose end frees every tree made.

#include "common/utf8.h"
#include "runtime/runtime.h"
#include "runtime/stdlib/xml/node_content.h"
#include "runtime/stdlib/xml/nodes.h"
#include "runtime/stdlib/xml/parse.h"
#include "runtime/stdlib/xml/projection.h"
#include "runtime/stdlib/xml/tree_edits.h"

#include <cstdint>
#include <cstdlib>

using namespace tevo;
using namespace tevo::stdlib::xml;

namespace {

constexpr std::string_view kExpressions[] = {
    "//*", "//@*", "count(//node())", "string(.)", "//text()[last()]", "name(//*[last()])",
    "..",  "/",
};

void exercise(stdlib::NativeRuntime& runtime, std::string_view text) {
    Result<Value> parsed = parse_xml_document(runtime, text);
    if (parsed.is_error())
        return;
    const Value& document = parsed.value();
    const size_t deepest = runtime.deepest_xml();
    std::string written = serialize_value(document, deepest);
    Result<Value> again = parse_xml_document(runtime, written);
    if (again.is_error() || serialize_value(again.value(), deepest) != written)
        abort();
    Value root = field_or_null(document, node_fields().document_element);
    if (serialize_value(clone_node(runtime, root, true), deepest) != serialize_value(root, deepest))
        abort();
    (void)text_content(document);
    (void)find_descendants_by_tag_name(document, "a");
    for (std::string_view expression : kExpressions) {
        (void)findnodes_from_value(root, expression, deepest);
        (void)findvalue_from_value(root, expression, deepest);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    if (!utf8::is_valid(text)) // scripts hand the parser text, which is UTF-8
        return 0;
    Runtime runtime = Runtime::with_policy({}, {});
    stdlib::NativeRuntime native_runtime(runtime);
    exercise(native_runtime, text);
    return 0;
}
