#pragma once

// The object model's records. The evaluator core needs their names and
// fields; classes, traits and methods are completed by the object model.

#include <absl/container/flat_hash_map.h>
#include <string>
#include <vector>

#include "common/symbol.h"
#include "front/ast.h"
#include "runtime/function.h"

namespace tevo {

struct UserClassValue;

// A field a class declares.
struct FieldSpec {
    Symbol name;
    Symbol declared_type;
    bool is_mutable = true;
    ast::List<Symbol> accessors;
    const ast::Expr* default_value = nullptr;
    bool is_weak = false;
};

struct MethodValue : HeapObject {
    Symbol name;
    Ref<FunctionValue> function;
    Symbol call_name;     // the name it was bound under, when bound
    Value receiver;       // a user class or an Object when bound, else Null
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

struct UserClassValue : HeapObject {
    Symbol name;
    Ref<UserClassValue> parent;  // a user parent class, or
    Symbol builtin_parent;       // a built-in class named by its name
    std::vector<Ref<TraitValue>> traits;
    std::vector<FieldSpec> fields;
    absl::flat_hash_map<Symbol, Ref<MethodValue>> methods;
    absl::flat_hash_map<Symbol, Ref<MethodValue>> static_methods;
    absl::flat_hash_map<Symbol, Value> nested_classes;
    const ast::ClassDeclaration* declaration = nullptr;
    ProgramRef program;
    EnvRef scope;

protected:
    void drop_payload() override {
        parent = {};
        traits.clear();
        methods.clear();
        static_methods.clear();
        nested_classes.clear();
        program.reset();
        scope = {};
    }
};

struct ObjectValue : HeapObject {
    Ref<UserClassValue> klass;
    std::vector<std::pair<Symbol, Value>> fields; // in declaration, then insertion, order
    absl::flat_hash_map<Symbol, bool> weak_fields;
    Value base; // the collection of a derived class, or a native object's state

    Value* find_field(Symbol name) {
        for (auto& [field, value] : fields)
            if (field == name)
                return &value;
        return nullptr;
    }

protected:
    void drop_payload() override {
        fields.clear();
        base = Value();
        klass = {};
    }
};

} // namespace tevo
