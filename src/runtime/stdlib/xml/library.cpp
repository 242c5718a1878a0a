// The module's surface: its nine classes, the static methods of XML
// (parse, load, dump) and the methods of node objects and documents.

#include "common/utf8.h"
#include "runtime/object/object.h"
#include "runtime/platform/file_io.h"
#include "runtime/platform/file_replacement.h"
#include "runtime/platform/paths.h"
#include "runtime/stdlib/sdk/path_values.h"
#include "runtime/stdlib/xml/node_methods.h"
#include "runtime/stdlib/xml/parse.h"
#include "runtime/stdlib/xml/projection.h"
#include "runtime/stdlib/xml/xml_library.h"

#include <fmt/format.h>

namespace tevo::stdlib::xml {

namespace {

Result<std::string> path_argument(const Positional& arguments, std::string_view method) {
    if (arguments.empty() || !is_path_object(arguments[0]))
        return TevoCoreError::thrown_exception(
            ExceptionClass::Type, fmt::format("XML.{} expects Path as first argument", method));
    return platform::resolve_fs_path(path_buf_from_value(arguments[0]));
}

// Files are reached only while "fs" is allowed, before anything else.
Result<void> require_files(NativeRuntime& runtime, std::string_view method) {
    if (runtime.is_denied("fs"))
        return TevoCoreError::thrown(fmt::format("XML.{} is denied by runtime policy", method));
    return {};
}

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
    TRY(require_files(call.runtime, "load"));
    std::string path = TRY(path_argument(call.positional(), "load"));
    std::string text;
    if (int error = platform::read_whole_file(path, text))
        return TevoCoreError::thrown(fmt::format("XML.load failed: {}", os_error_text(error)));
    if (std::optional<utf8::Fault> fault = utf8::find_fault(text))
        return TevoCoreError::thrown(
            fmt::format("XML.load failed: invalid UTF-8: {}", utf8::describe(*fault)));
    return parse_xml_document(call.runtime, text);
}

Result<Value> dump(NativeCall& call) {
    TRY(require_files(call.runtime, "dump"));
    const Positional& arguments = call.positional();
    if (arguments.size() < 2)
        return TevoCoreError::runtime("XML.dump() expects a Path and an XML document/node");
    std::string path = TRY(path_argument(arguments, "dump"));
    // A node whose tree cannot be written fails and leaves the file alone;
    // a value that is no node at all writes the empty text.
    const size_t deepest = call.runtime.deepest_xml();
    SerializedXml serialized = serialize_with_fault(arguments[1], deepest);
    if (serialized.fault != ProjectionFault::none &&
        serialized.fault != ProjectionFault::not_a_node)
        return TevoCoreError::thrown(
            fmt::format("XML.dump failed: {}", projection_fault_text(serialized.fault, deepest)));
    if (int error = platform::replace_file(path, serialized.text))
        return TevoCoreError::thrown(fmt::format("XML.dump failed: {}", os_error_text(error)));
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

std::span<const ImportPath> import_paths() { return kPaths; }

} // namespace tevo::stdlib::xml
