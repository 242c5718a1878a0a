#include "runtime/stdlib/sdk/module.h"

#include <fmt/format.h>

namespace tevo::stdlib {

TevoCoreError unsupported_method(Unlisted how, std::string_view method, std::string_view class_name) {
    std::string text = fmt::format(fmt::runtime(kUnsupportedMethod), method, class_name);
    if (how == Unlisted::RuntimeError)
        return TevoCoreError::runtime(std::move(text));
    return TevoCoreError::thrown(std::move(text));
}

} // namespace tevo::stdlib
