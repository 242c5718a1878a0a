#pragma once

// The arguments of a call and the name of a method, as every layer that
// calls script code or a method passes them.

#include "common/symbol.h"
#include "runtime/value/value.h"

#include <string>
#include <string_view>
#include <vector>

namespace tevo {

struct NamedArgument {
    std::string name;
    Value value;
};

using Positional = std::vector<Value>;
using Named = std::vector<NamedArgument>;

struct CallArguments {
    Positional positional;
    Named named;
};

// A method name as a call gives it: the interned symbol when the text has
// been interned (every name written in a script has), and the text itself,
// for names made up at run time that no class can declare.
struct MethodName {
    MethodName(Symbol name) : symbol(name), text(name.view()) {}
    explicit MethodName(std::string_view name) : symbol(Symbol::find(name)), text(name) {}
    Symbol symbol;
    std::string_view text;
};

} // namespace tevo
