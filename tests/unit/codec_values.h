#pragma once

// Values the codec tests build by hand.

#include "runtime/value/records.h"

#include <string>
#include <utility>
#include <vector>

namespace tevo::testing {

inline Value dict(std::vector<std::pair<std::string, Value>> entries) {
    auto* buffer = new DictBuffer();
    Value result = make_dict(Kind::Dict, buffer);
    for (auto& [key, value] : entries)
        buffer->entries.insert_or_assign(key, value);
    return result;
}

} // namespace tevo::testing
