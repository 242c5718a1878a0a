#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "runtime/value/value.h"

namespace tevo::stdlib::io {

// A Path object: an object of a class made for it alone, named Path, with
// one declared String field `path`, and the path text as its base value.
// `cleanup` ("file" or "dir") marks a temporary that demolishing removes.
Value path_object_with_cleanup(std::string path, std::optional<std::string_view> cleanup);

} // namespace tevo::stdlib::io
