#include "runtime/stdlib/xml/libxml_setup.h"

#include "runtime/platform/lazy_library.h"

#include <dlfcn.h>
#include <libxml/parser.h>
#include <libxml/xmlerror.h>
#include <mutex>

// Every function of libxml2 that the program calls; a call to any other
// fails to link until it is listed here.
// clang-format off
#define TEVO_LIBXML_FUNCTIONS(X)                                                                   \
    X(xmlAddChild) X(xmlBufferContent) X(xmlBufferCreate) X(xmlBufferFree) X(xmlBufferLength)      \
    X(xmlDocSetRootElement) X(xmlFreeDoc) X(xmlFreeNode) X(xmlHasProp) X(xmlInitParser)            \
    X(xmlNewDoc) X(xmlNewDocComment) X(xmlNewDocRawNode) X(xmlNewDocText) X(xmlNodeDump)           \
    X(xmlReadMemory) X(xmlSaveClose) X(xmlSaveDoc) X(xmlSaveToBuffer)                              \
    X(xmlSetExternalEntityLoader) X(xmlSetGenericErrorFunc) X(xmlSetProp)                          \
    X(xmlSetStructuredErrorFunc) X(xmlStrlen) X(xmlUnlinkNode) X(xmlXPathCastToString)             \
    X(xmlXPathEvalExpression) X(xmlXPathFreeContext) X(xmlXPathFreeObject) X(xmlXPathNewContext)   \
    X(xmlXPathNodeEval)
// clang-format on

TEVO_LAZY_RESOLVER(libxml2)
#define TEVO_LIBXML_FUNCTION(name) TEVO_LAZY_FUNCTION(libxml2, name)
TEVO_LIBXML_FUNCTIONS(TEVO_LIBXML_FUNCTION)

namespace tevo::stdlib::xml {

namespace {

// The library's deallocator, read from its variable once it is bound.
xmlFreeFunc* g_free = nullptr;

// Why libxml2 cannot be bound, or empty once it is; bound once per
// process, from any thread.
const std::string& libxml_error() {
    static const std::string error =
        platform::bind_lazy_library("libxml2.so.2", [](void* library, std::string& missing) {
            TEVO_LIBXML_FUNCTIONS(TEVO_LAZY_BIND_FUNCTION)
            g_free = reinterpret_cast<xmlFreeFunc*>(dlsym(library, "xmlFree"));
            if (!g_free && missing.empty())
                missing = "xmlFree";
        });
    return error;
}

void ignore_generic_error(void*, const char*, ...) {}

// No external entity, DTD or XInclude is ever read, whatever a document
// declares and whatever options a call passes.
xmlParserInputPtr refuse_external_entity(const char*, const char*, xmlParserCtxtPtr) {
    return nullptr;
}

} // namespace

void ignore_structured_error(void*, ::_xmlError*) {}

Result<void> prepare_libxml() {
    TRY(platform::require_bound(libxml_error()));
    static std::once_flag initialised;
    std::call_once(initialised, [] {
        xmlInitParser();
        xmlSetExternalEntityLoader(refuse_external_entity);
    });
    // libxml2 keeps its error handlers per thread.
    thread_local bool silenced = false;
    if (!silenced) {
        xmlSetGenericErrorFunc(nullptr, ignore_generic_error);
        xmlSetStructuredErrorFunc(nullptr, ignore_structured_error);
        silenced = true;
    }
    return {};
}

void free_libxml(void* memory) {
    platform::bind_or_stop(libxml_error());
    (*g_free)(memory);
}

} // namespace tevo::stdlib::xml

extern "C" void tevo_lazy_bind_libxml2() {
    tevo::platform::bind_or_stop(tevo::stdlib::xml::libxml_error());
}
