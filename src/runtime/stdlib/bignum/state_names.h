#pragma once

// The names of a BigNum's three state entries, which are also its fields,
// and the fields its class declares.

#include "common/symbol.h"
#include "runtime/value/object_records.h"

#include <vector>

namespace tevo::stdlib::bignum {

struct StateNames {
    Symbol value = Symbol::intern("value");
    Symbol text = Symbol::intern("text");
    Symbol is_int = Symbol::intern("is_int");
};

inline const StateNames& state_names() {
    static const StateNames names;
    return names;
}

// `value` declared a Number although it holds a String, `text` a String,
// `is_int` a Boolean.
inline const std::vector<FieldSpec>& state_field_specs() {
    static const std::vector<FieldSpec> specs = [] {
        const StateNames& names = state_names();
        std::vector<FieldSpec> made(3);
        made[0].name = names.value, made[0].declared_type = Symbol::intern("Number");
        made[1].name = names.text, made[1].declared_type = Symbol::intern("String");
        made[2].name = names.is_int, made[2].declared_type = Symbol::intern("Boolean");
        return made;
    }();
    return specs;
}

} // namespace tevo::stdlib::bignum
