#pragma once

// From the script to the toolkit: a field write reaches the live widget of
// the object for the (class, field) pairs the toolkit shows; everything
// else takes effect at the next build.

#include "common/symbol.h"
#include "runtime/value/value.h"

namespace tevo::stdlib::gui::gtk_backend {

// Reads the field's new value from the object and applies it; never fails.
void sync_property(const Value& widget, Symbol name);

} // namespace tevo::stdlib::gui::gtk_backend
