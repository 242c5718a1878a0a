#pragma once

// The well-known names of the language, interned once: the names the
// runtime binds or looks for itself, and the hidden names the front end
// and the passes introduce. Code says `names().self`, never a literal.

#include "common/symbol.h"

namespace tevo {

#define TEVO_WELL_KNOWN_NAMES(X)                                                                   \
    X(self, "self")                                                                                \
    X(this_, "this")                                                                               \
    X(current_class, "__current_class__")                                                          \
    X(method_name, "__method_name__")                                                              \
    X(is_static_method, "__is_static_method__")                                                    \
    X(argc, "__argc__")                                                                            \
    X(build, "__build__")                                                                          \
    X(demolish, "__demolish__")                                                                    \
    X(main, "__main__")                                                                            \
    X(file, "__file__")                                                                            \
    X(system, "__system__")                                                                        \
    X(switch_value, "__tevo_switch_value")                                                         \
    X(per_object_base, "__tevo_per_object_base")                                                   \
    X(topic, "^^")                                                                                 \
    X(caught, "e")                                                                                 \
    X(match, "m")                                                                                  \
    X(exception, "Exception")                                                                      \
    X(message, "message")                                                                          \
    X(file_field, "file")                                                                          \
    X(line_field, "line")                                                                          \
    X(code_field, "code")                                                                          \
    X(unknown_file, "<unknown>")

struct WellKnownNames {
#define TEVO_DECLARE_NAME(id, text) Symbol id = Symbol::intern(text);
    TEVO_WELL_KNOWN_NAMES(TEVO_DECLARE_NAME)
#undef TEVO_DECLARE_NAME
};

// Made on first use, so that it is ready whatever order static objects are
// built in.
inline const WellKnownNames& names() {
    static const WellKnownNames table;
    return table;
}

} // namespace tevo
