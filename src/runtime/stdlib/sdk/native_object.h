#pragma once

// Objects of native library classes. Every object a library module hands
// to scripts is an ordinary object of a class made for it alone: named
// after the native class, no parent but at most a built-in class named by
// its name, no traits, no methods of its own, only the fields the class
// declares. The module's state rides along as the object's base value,
// which is all its methods read; a method name the module does not answer
// falls through to that base value.

#include "runtime/object/object.h"
#include "runtime/value/value.h"

#include <absl/container/flat_hash_map.h>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tevo::stdlib {

// A field a native class declares; an empty type declares none.
struct NativeFieldDecl {
    std::string_view name;
    std::string_view type = {};
};

// A native class's name, declared fields and built-in parent (none when
// empty), interned once: a static shape serves every object of its class.
// Shapes made from run-time names (a state table's keys) are built the
// same way.
class NativeClassShape {
public:
    NativeClassShape(std::string_view name, std::span<const NativeFieldDecl> fields,
                     std::string_view builtin_parent = {});
    NativeClassShape(std::string_view name, std::initializer_list<NativeFieldDecl> fields = {},
                     std::string_view builtin_parent = {})
        : NativeClassShape(name, std::span<const NativeFieldDecl>(fields.begin(), fields.size()),
                           builtin_parent) {}

    Symbol name() const { return m_name; }
    const std::vector<FieldSpec>& fields() const { return m_fields; }
    Symbol builtin_parent() const { return m_builtin_parent; }

private:
    Symbol m_name;
    std::vector<FieldSpec> m_fields;
    Symbol m_builtin_parent;
};

// An object's field table, in insertion order.
using NativeFieldTable = std::vector<std::pair<Symbol, Value>>;

// A native object: a fresh class of `shape`, `fields` as its field table
// (each value in its stored form) and `state` as its base value; a Null
// state gives an object without one.
Value make_native_object(const NativeClassShape& shape, NativeFieldTable fields, Value state);

// The usual form of a state table: its entries copied into the fields and
// the table itself kept as the base value, a Dict of `dict_kind` (Dict or
// ReadOnlyDict).
Value make_native_object_from_state(const NativeClassShape& shape,
                                    absl::flat_hash_map<std::string, Value> state, Kind dict_kind);

} // namespace tevo::stdlib
