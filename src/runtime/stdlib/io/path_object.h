#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "runtime/runtime.h"

namespace tevo::stdlib::io {

// A Path object: an object of a class made for it alone, named Path, with
// one declared String field `path`, and the path text as its base value.
// `cleanup` ("file" or "dir") marks a temporary that demolishing removes;
// only such a Path counts among the objects that scope clean-up looks for.
Value path_object_with_cleanup(Runtime& runtime, std::string path,
                               std::optional<std::string_view> cleanup);

} // namespace tevo::stdlib::io
