#pragma once

// What modules share with the core's collection methods: the same refusal
// of named arguments, the same iterators, the same key order, the same
// indexes of distinct and of equal elements.

#include "common/result.h"
#include "runtime/collection/distinct_list.h"
#include "runtime/collection/element_index.h"
#include "runtime/value/call_arguments.h"
#include "runtime/value/records.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace tevo::stdlib {

// "{name} constructor does not support named arguments here" when any came.
Result<void> refuse_named(std::string_view name, const Named& named);
// An Iterator value over the items, starting at the first.
Value make_iterator(std::vector<Value> items);
// A Dict's keys in ascending byte order, cached in the table until it is
// next written.
std::shared_ptr<const std::vector<KeyText>> sorted_keys(const DictBuffer& dict);

} // namespace tevo::stdlib
