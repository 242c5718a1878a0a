// The module's surface: its nine classes, the static methods of XML
// (parse, load, dump) and the methods of node objects and documents.

#include "runtime/stdlib/sdk/file_arguments.h"
#include "runtime/stdlib/xml/node_methods.h"
#include "runtime/stdlib/xml/parse.h"
#include "runtime/stdlib/xml/projection.h"
#include "runtime/stdlib/xml/xml_library.h"

#include <fmt/format.h>

namespace tevo::stdlib::xml {

namespace {

Result<Value> parse(NativeCall& call) {
    const Positional& arguments = call.positional();
    if (arguments.empty())
        return parse_xml_document(call.runtime, "");
    if (arguments[0].is_string())
        return parse_xml_document(call.runtime, arguments[0].text());
    std::string text = TRY(call.runtime.render_value(arguments[0]));
    return parse_xml_document(call.runtime, text);
}

Result<Value> load(NativeCall& call) {
    TRY(require_file_access(call.runtime, "XML.load"));
    std::string path = TRY(extract_path(call.positional(), "XML.load"));
    std::string text = TRY(load_text_file(path, "XML.load"));
    return parse_xml_document(call.runtime, text);
}

Result<Value> dump(NativeCall& call) {
    TRY(require_file_access(call.runtime, "XML.dump"));
    const Positional& arguments = call.positional();
    if (arguments.size() < 2)
        return TevoCoreError::runtime("XML.dump() expects a Path and an XML document/node");
    std::string path = TRY(extract_path(arguments, "XML.dump"));
    // A node whose tree cannot be written fails and leaves the file alone;
    // a value that is no node at all writes the empty text.
    const size_t deepest = call.runtime.deepest_xml();
    SerializedXml serialized = serialize_with_fault(arguments[1], deepest);
    if (serialized.fault != ProjectionFault::none &&
        serialized.fault != ProjectionFault::not_a_node)
        return TevoCoreError::thrown(
            fmt::format("XML.dump failed: {}", projection_fault_text(serialized.fault, deepest)));
    TRY(write_text_file(path, serialized.text, "XML.dump"));
    return arguments[0];
}

constexpr MethodRow kStaticMethods[] = {{"parse", parse}, {"load", load}, {"dump", dump}};

// Every node class answers the node methods, every document class the
// document methods. The method tables live with their entries in another
// unit, so these rows are made at start-up rather than at compile time.
ClassRows node_class(std::string_view name) {
    return {.name = name,
            .methods = kNodeClassMethods,
            .unlisted_methods = Unlisted::Thrown,
            .unlisted_text = "unsupported XML node method '{}'"};
}
ClassRows document_class(std::string_view name) {
    return {.name = name,
            .methods = kDocumentClassMethods,
            .unlisted_methods = Unlisted::Thrown,
            .unlisted_text = "unsupported XMLDocument method '{}'"};
}

const ClassRows kClasses[] = {
    {.name = "XML", .static_methods = kStaticMethods},
    document_class("XMLDocument"),
    node_class("XMLNode"),
    node_class("DOMNode"),
    node_class("DOMElement"),
    node_class("DOMAttr"),
    node_class("DOMComment"),
    node_class("DOMText"),
    document_class("DOMDocument"),
};

const ImportPath kPaths[] = {{.path = "std/data/xml", .classes = kClasses}};

} // namespace

std::span<const ImportPath> import_paths() {
    return kPaths;
}

} // namespace tevo::stdlib::xml
