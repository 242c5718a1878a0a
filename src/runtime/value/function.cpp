/*
 * Releases what function records and Ref targets hold.
 */
#include "runtime/value/function.h"

#include "runtime/value/class_records.h"

namespace tevo {

void FunctionValue::drop_payload() {
    body = {};
    env = {};
    method = {};
}

LvalueRef::~LvalueRef() {
    // This weak hold outlasts drop_payload(), ending only with the record itself.
    if (object)
        object->release_weak();
}

} // namespace tevo
