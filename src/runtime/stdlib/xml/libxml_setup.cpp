#include "runtime/stdlib/xml/libxml_setup.h"

#include <libxml/parser.h>
#include <libxml/xmlerror.h>

#include <mutex>

namespace tevo::stdlib::xml {

namespace {

void ignore_generic_error(void*, const char*, ...) {}

// No external entity, DTD or XInclude is ever read, whatever a document
// declares and whatever options a call passes.
xmlParserInputPtr refuse_external_entity(const char*, const char*, xmlParserCtxtPtr) {
    return nullptr;
}

} // namespace

void ignore_structured_error(void*, ::_xmlError*) {}

void prepare_libxml() {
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
}

} // namespace tevo::stdlib::xml
