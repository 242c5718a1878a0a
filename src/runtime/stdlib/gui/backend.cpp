/*
 * Holds one backend per thread in a thread_local pointer; a reference from backend() dangles once
 * a replaced backend is destroyed.
 */
#include "runtime/stdlib/gui/backend.h"

namespace tevo::stdlib::gui {

namespace {

thread_local std::unique_ptr<Backend> t_backend;

} // namespace

Backend& backend() {
    if (!t_backend) [[unlikely]]
        t_backend = make_default_backend();
    return *t_backend;
}

std::unique_ptr<Backend> install_backend(std::unique_ptr<Backend> replacement) {
    std::swap(t_backend, replacement);
    return replacement;
}

} // namespace tevo::stdlib::gui
