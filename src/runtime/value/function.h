#pragma once

// Callables: user functions with their shared body cell, bound methods,
// Ref targets and iterators.

#include "common/symbol.h"
#include "front/ast_names.h"
#include "runtime/value/environment.h"
#include "runtime/value/value.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tevo {

struct FunctionValue;
struct MethodValue;

namespace lowered {
class LoweredBody;
}

// What running a function means. Shared by every copy of the function, so
// that completing a forward declaration reaches copies taken before.
struct FunctionBody : HeapObject {
    enum class Kind : uint8_t { Predeclared, Forwarded, Block, Expression };
    Kind kind = Kind::Predeclared;
    Ref<FunctionValue> forwarded;
    const ast::BlockStatement* block = nullptr;
    const ast::Expr* expression = nullptr;
    // Keeps the tree that `block` or `expression` points into alive.
    ProgramRef program;
    // The body's lowered form (eval/lowered), looked for at the first call;
    // null when lowering refused it.
    std::shared_ptr<const lowered::LoweredBody> lowered;
    bool lowering_tried = false;
    // A method's body: what its call scope does not bind, the method scope
    // around it may (the receiver's fields among them).
    bool of_method = false;

protected:
    void drop_payload() override {
        forwarded = {};
        program.reset();
    }
};

struct FunctionValue : HeapObject {
    ast::List<ast::Parameter> params; // in the arena of body->program
    Symbol name;                      // absent for anonymous functions
    Symbol return_type;
    Ref<FunctionBody> body;
    EnvRef env;
    Ref<MethodValue> method; // present while running a method invocation
    bool is_async = false;

protected:
    void drop_payload() override;
};

// The target of a Ref: an assignable expression with the scope it is
// evaluated in, or a field of an object held weakly.
struct LvalueRef : HeapObject {
    enum class Form : uint8_t { Expression, Field };
    Form form = Form::Expression;
    const ast::Expr* expression = nullptr;
    ProgramRef program; // owns `expression`
    EnvRef scope;
    Symbol field_name;
    HeapObject* object = nullptr; // weakly held ObjectValue

    ~LvalueRef() override;

protected:
    void drop_payload() override {
        program.reset();
        scope = {};
    }
};

// The items behind an iterator value and the position of the next one;
// every copy of the iterator advances together.
struct IteratorState : HeapObject {
    std::vector<Value> items;
    size_t position = 0;

protected:
    void drop_payload() override { items.clear(); }
};

} // namespace tevo
