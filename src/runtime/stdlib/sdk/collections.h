#pragma once

// What modules share with the core's collection methods: the same refusal
// of named arguments, the same iterators, the same key order, the same
// indexes of distinct and of equal elements.

#include "common/result.h"
#include "runtime/collection/common.h"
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
using collection::common::refuse_named;
// An Iterator value over the items, starting at the first.
using collection::common::make_iterator;
// A Dict's keys in ascending byte order, cached in the table until it is
// next written.
using collection::common::sorted_keys;

} // namespace tevo::stdlib
