/*
 * Each function hands its arguments unchanged to the core collection helper of the same name,
 * keeping no state and adding no check of its own.
 */
#include "runtime/stdlib/sdk/collections.h"

#include "runtime/collection/common.h"

namespace tevo::stdlib {

Result<void> refuse_named(std::string_view name, const Named& named) {
    return collection::common::refuse_named(name, named);
}

Value make_iterator(std::vector<Value> items) {
    return collection::common::make_iterator(std::move(items));
}

std::shared_ptr<const std::vector<KeyText>> sorted_keys(const DictBuffer& dict) {
    return collection::common::sorted_keys(dict);
}

} // namespace tevo::stdlib
