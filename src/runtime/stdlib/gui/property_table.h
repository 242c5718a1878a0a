#pragma once

// The properties of the widget classes: name, how a named argument of that
// name is read, and the default. The common rows come first for every
// class; a class row of the same name replaces a common one.

#include "common/symbol.h"
#include "runtime/stdlib/gui/classes.h"

#include <span>
#include <string_view>

namespace tevo::stdlib::gui {

enum class PropertyKind : uint8_t {
    Boolean,        // absent: default; Null: false; else its truthiness
    Number,         // absent: default; Null: 0; else its numeric value
    OptionalNumber, // absent or Null: Null; else its numeric value
    Text,           // absent or Null: default; else its text
    OptionalText,   // absent or Null: Null; else its text
    Array,          // absent, Null or no Array behind references: empty Array
    Dict,           // the same for Dicts
    Any,            // absent: default; else the value as given
    Fixed,          // never read: always the default
    TabsSelection,  // `selected`, or when absent `value`, as Any
    ExpandedPaths,  // every branch of `items`, computed after them
};

// A default is Null, a Boolean, a Number or a text, by `kind` and the
// members set.
struct Property {
    std::string_view key;
    PropertyKind kind;
    enum class Default : uint8_t { Null, Boolean, Number, Text } default_kind = Default::Null;
    double number = 0;
    std::string_view text = {};
    Symbol symbol() const { return Symbol::intern(key); }
};

// The common rows, in the order they are read (`enabled` is read with
// `disabled` before them and is not among them).
std::span<const Property> common_properties();
// The rows of one widget class, in the order they are read.
std::span<const Property> class_properties(GuiClass klass);

} // namespace tevo::stdlib::gui
