// Class, trait and method values from their declarations, and the classes
// that `new C with T1, T2` composes for one construction.

#include "common/names.h"
#include "runtime/eval/eval_runtime.h"
#include "runtime/object/model.h"
#include "runtime/value/records.h"

#include <fmt/format.h>

namespace tevo {

using namespace ast;

namespace {

// The field a method answers without running: no parameters, and a body
// that is one bare name, as an expression or as the value returned.
Symbol getter_field_of(const MethodDeclaration* declaration) {
    // An empty Symbol means the method has no getter shortcut. A body holding only `count` or only
    // `return count` gives `count`; one more statement, or an expression such as `count + 1`,
    // gives the empty Symbol.
    if (!declaration->params.empty() || declaration->is_predeclared || !declaration->body)
        return {};
    List<Stmt*> statements = declaration->body->statements;
    if (statements.size() != 1)
        return {};
    const Expr* expression = nullptr;
    if (is<ExpressionStatement>(statements[0]))
        expression = as<ExpressionStatement>(statements[0])->expression;
    else if (is<ReturnStatement>(statements[0]))
        expression = as<ReturnStatement>(statements[0])->argument;
    if (!is<Identifier>(expression))
        return {};
    return as<Identifier>(expression)->name;
}

// The default is carried over as an unevaluated expression, so construction can evaluate it afresh
// for each object it makes.
FieldSpec field_spec_of(const FieldDeclaration* declaration) {
    FieldSpec spec;
    spec.name = declaration->name;
    spec.declared_type = declaration->declared_type;
    spec.is_mutable = !declaration->is_const;
    spec.accessors = declaration->accessors;
    spec.default_value = declaration->default_value;
    spec.is_weak = declaration->is_weak_storage;
    return spec;
}

// The record's address in hex, so address 255 gives "ff". It identifies a record only while that
// record is alive, because a freed address can be used again; whoever keeps a token must keep the
// record too.
std::string identity_token(const void* record) {
    return fmt::format("{:x}", reinterpret_cast<uintptr_t>(record));
}

} // namespace

// Wraps the declaration in a FunctionValue that closes over `scope`. That environment is also what
// default_scope hands to field defaults, so the scope passed here decides which names they can
// see.
Ref<MethodValue> EvalRuntime::make_method_from_decl(const MethodDeclaration* declaration,
                                                    const EnvRef& scope) {
    auto body = Ref<FunctionBody>::make();
    // The body remembers the program that is current now, so this has to run while the declaring
    // program is the current one.
    body->program = current_program();
    body->of_method = true;
    // A predeclared method has no block to run yet; its body keeps its initial kind until
    // install_method_decl puts the full declaration in its place.
    if (!declaration->is_predeclared) {
        body->kind = FunctionBody::Kind::Block;
        body->block = declaration->body;
    }
    auto function = Ref<FunctionValue>::make();
    function->params = declaration->params;
    function->name = declaration->name;
    function->return_type = declaration->return_type;
    function->body = std::move(body);
    function->env = scope;
    function->is_async = declaration->is_async;

    auto method = Ref<MethodValue>::make();
    method->name = declaration->name;
    method->function = std::move(function);
    method->getter_field = getter_field_of(declaration);
    method->is_static = declaration->is_static;
    method->is_async = declaration->is_async;
    method->is_predeclared = declaration->is_predeclared;
    return method;
}

Result<void> EvalRuntime::install_method_decl(absl::flat_hash_map<Symbol, Ref<MethodValue>>& table,
                                              const MethodDeclaration* declaration,
                                              const EnvRef& scope) {
    auto found = table.find(declaration->name);
    if (found == table.end()) {
        table.emplace(declaration->name, make_method_from_decl(declaration, scope));
        return {};
    }
    // Only a predeclared entry followed by a full declaration is accepted. Two full ones, two
    // predeclared ones, or a predeclared one after the full one end in the error below. The entry
    // gets a new MethodValue, so a Ref taken earlier still points at the predeclared one.
    if (found->second->is_predeclared && !declaration->is_predeclared) {
        found->second = make_method_from_decl(declaration, scope);
        return {};
    }
    return TevoCoreError::runtime(
        fmt::format("Redeclaration of '{}' in the same scope", declaration->name.view()));
}

Result<Value> EvalRuntime::make_user_class_from_decl(const ClassDeclaration* declaration,
                                                     const EnvRef& scope) {
    auto klass = Ref<UserClassValue>::make();
    // The base is looked up in the enclosing scope, so a class cannot extend one of its own nested
    // classes. A native base is recorded by name and a user class by reference; at most one of the
    // two is set.
    if (declaration->base) {
        Value base = TRY(scope->get(declaration->base));
        if (base.is(Kind::NativeClass))
            klass->builtin_parent = Symbol::intern(native_name(base));
        else if (base.is(Kind::UserClass))
            klass->parent = base.ref<UserClassValue>();
        else
            return TevoCoreError::runtime(
                fmt::format("'{}' is not a class", declaration->base.view()));
    }

    ClassBody& body = klass->mutable_body();
    EnvRef class_scope = Environment::make(scope);
    // Nested classes are built in written order and bound one by one, so one may extend a sibling
    // above it but does not find a sibling below it.
    for (const ClassMember& member : declaration->body) {
        if (member.kind == ClassMember::Kind::Field) {
            klass->fields.push_back(field_spec_of(member.field));
        } else if (member.kind == ClassMember::Kind::Class) {
            const ClassDeclaration* nested_declaration = member.class_declaration;
            Value nested = TRY(make_user_class_from_decl(nested_declaration, class_scope));
            // The nested class is bound under its plain name but renamed to show its owner:
            // `Inner` inside `Outer` becomes `Outer{"Inner"}`. Only the immediate owner appears,
            // since deeper levels were named during the recursion.
            nested.as<UserClassValue>()->name = Symbol::intern(fmt::format(
                "{}{{\"{}\"}}", declaration->name.view(), nested_declaration->name.view()));
            class_scope->define_with_storage(nested_declaration->name, nested, false, false);
            body.nested_classes[nested_declaration->name] = std::move(nested);
        }
    }
    for (const ClassMember& member : declaration->body) {
        if (member.kind != ClassMember::Kind::Method)
            continue;
        // Static and instance methods have separate tables, so one name may appear once in each
        // without counting as a redeclaration.
        auto& table = member.method->is_static ? body.static_methods : body.methods;
        TRY(install_method_decl(table, member.method, class_scope));
    }
    // Written order is kept, and it matters: default_scope looks at the first trait only.
    for (Symbol trait_name : declaration->traits) {
        Value trait = TRY(scope->get(trait_name));
        if (!trait.is(Kind::Trait))
            return TevoCoreError::runtime(fmt::format("'{}' is not a trait", trait_name.view()));
        body.traits.push_back(trait.ref<TraitValue>());
    }

    if (!body.nested_classes.empty())
        body.nested_scope = class_scope;
    klass->name = declaration->name;
    body.declaration = declaration;
    body.program = current_program();
    body.scope = scope;
    return Value::from(Kind::UserClass, std::move(klass));
}

// Only method members are taken from the body. Static and instance methods share one table here,
// and a later method replaces an earlier one of the same name.
Value EvalRuntime::make_trait_from_decl(const TraitDeclaration* declaration, const EnvRef& scope) {
    auto trait = Ref<TraitValue>::make();
    trait->name = declaration->name;
    for (const ClassMember& member : declaration->body)
        if (member.kind == ClassMember::Kind::Method)
            trait->methods[member.method->name] = make_method_from_decl(member.method, scope);
    trait->declaration = declaration;
    trait->program = current_program();
    trait->scope = scope;
    return Value::from(Kind::Trait, std::move(trait));
}

// Returns a class that extends `klass` and carries the named traits, the same one each time the
// same base and traits meet in the same order.
Result<Value> EvalRuntime::per_object_trait_class(const Value& klass, List<Symbol> trait_names,
                                                  const EnvRef& scope) {
    // The key is built from identities, not from the names written, so one trait name bound to
    // different traits in two scopes gives two classes. A user class at 7f10 with a trait at 7f20
    // gives "u:7f10", the separator, then "t:7f20". Swapping two traits changes the key.
    std::string key;
    Value base;
    if (klass.is(Kind::NativeClass)) {
        key = "b:" + native_name(klass);
        base = klass;
    } else if (klass.is(Kind::UserClass)) {
        key = "u:" + identity_token(klass.record());
        base = klass;
    } else {
        return TevoCoreError::runtime(
            fmt::format("new with traits expects a Class, got {}", typeof_name(klass)));
    }
    std::vector<Ref<TraitValue>> traits;
    for (Symbol name : trait_names) {
        Value trait = TRY(scope->get(name));
        if (!trait.is(Kind::Trait))
            return TevoCoreError::runtime(
                fmt::format("'{}' is not a trait (got {})", name.view(), typeof_name(trait)));
        key += '\x1f';
        key += "t:" + identity_token(trait.record());
        traits.push_back(trait.ref<TraitValue>());
    }

    auto& cache = eval_state().per_object_trait_classes;
    if (auto found = cache.find(key); found != cache.end())
        return Value::from(Kind::UserClass, found->second);

    // The class scope holds the generated names only. It has no parent:
    // the cache keeps the class for the runtime's life, and a parent would
    // keep the scope of the `new` expression, and every object in it,
    // alive as long.
    EnvRef class_scope = Environment::make({});
    // The declaration made below refers to its base and traits by these generated names, so each
    // must be bound in the scope stored as body.scope.
    class_scope->define_with_storage(names().per_object_base, base, false, false);
    std::vector<Symbol> trait_bindings;
    for (size_t i = 0; i < traits.size(); ++i) {
        Symbol binding = Symbol::intern(fmt::format("__tevo_per_object_trait_{}", i));
        class_scope->define_with_storage(binding, Value::from(Kind::Trait, traits[i]), false,
                                         false);
        trait_bindings.push_back(binding);
    }

    auto composed = Ref<UserClassValue>::make();
    if (klass.is(Kind::NativeClass)) {
        composed->name = Symbol::intern(native_name(klass));
        composed->builtin_parent = composed->name;
    } else {
        // This reference, with the traits moved into the body below, keeps the keyed records alive
        // as long as the cached class, so their addresses cannot come to mean other records.
        composed->parent = klass.ref<UserClassValue>();
        composed->name = composed->parent->name;
    }
    ClassBody& body = composed->mutable_body();
    body.traits = std::move(traits);
    body.scope = class_scope;

    // A declaration of the composed class as if it were written out, for
    // the source renderer and marshal.
    auto program = std::make_shared<Program>();
    auto* declaration = program->arena.make<ClassDeclaration>();
    declaration->name = composed->name;
    declaration->base = names().per_object_base;
    declaration->traits = program->arena.copy(std::span<const Symbol>(trait_bindings));
    declaration->shorthand = true;
    declaration->line = 0;
    body.declaration = declaration;
    // The declaration lives in this program's arena, so the body must own the program for the
    // pointer above to stay valid.
    body.program = std::move(program);

    // The cache takes its own reference before `composed` is moved into the result, so later hits
    // return this same record with the same serial.
    cache.emplace(std::move(key), composed);
    return Value::from(Kind::UserClass, std::move(composed));
}

} // namespace tevo
