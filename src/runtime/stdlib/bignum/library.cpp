#include "runtime/stdlib/bignum/bignum_library.h"

namespace tevo::stdlib::bignum {

const NativeLibrary library = {
    .exports = exports,
    .find_class_method = find_class_method,
    .find_object_method = find_object_method,
    .has_object_method = has_object_method,
};

} // namespace tevo::stdlib::bignum
