#include "runtime/value/function.h"

#include "runtime/object/object.h"

namespace tevo {

void FunctionValue::drop_payload() {
    body = {};
    env = {};
    method = {};
}

LvalueRef::~LvalueRef() {
    if (object)
        object->release_weak();
}

} // namespace tevo
