#pragma once

// Methods and traits, and what values need of the object model's records
// (classes and their instances), which live in the layer above: the name a
// value of theirs shows and the scope a class keeps alive.

#include "common/symbol.h"
#include "front/ast_names.h"
#include "runtime/value/function.h"

#include <absl/container/flat_hash_map.h>

namespace tevo {

struct MethodValue : HeapObject {
    Symbol name;
    // Parameters, return type, body and the scope the body closes over
    // (the class scope); each invocation runs a copy whose scope is a fresh
    // method scope under that one.
    Ref<FunctionValue> function;
    Symbol call_name; // the name it was bound under, when bound
    Value receiver;   // a user class or an Object when bound, else Null
    // The field a trivial getter answers: the method takes no parameters
    // and its body is that bare name (or returns it).
    Symbol getter_field;
    bool is_static = false;
    bool is_async = false;
    bool is_predeclared = false;

protected:
    void drop_payload() override {
        function = {};
        receiver = Value();
    }
};

struct TraitValue : HeapObject {
    Symbol name;
    absl::flat_hash_map<Symbol, Ref<MethodValue>> methods;
    const ast::TraitDeclaration* declaration = nullptr;
    ProgramRef program;
    EnvRef scope;

protected:
    void drop_payload() override {
        methods.clear();
        program.reset();
        scope = {};
    }
};

// A user class or an instance of one.
struct ModelRecord : HeapObject {
    // The class's name (an instance's class's).
    virtual Symbol shown_name() const = 0;
    // The scope a class closes over; none for an instance.
    virtual const HeapObject* kept_scope() const { return nullptr; }
};

} // namespace tevo
