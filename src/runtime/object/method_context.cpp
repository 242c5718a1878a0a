// How a user method runs: as a function whose defining scope is a fresh
// method scope holding `self`, `this`, `__current_class__`,
// `__method_name__`, `__is_static_method__` and, for instance methods, the
// receiver's fields (a mutable field as a live alias of the object's
// field, a `const` field as its value at entry, written back afterwards).
//
// The method scope binds its names only when they are first looked up, so
// a call costs nothing per field it does not touch; `const` fields, whose
// value at entry matters, are bound at entry.

#include "common/names.h"
#include "runtime/object/method_scope.h"
#include "runtime/object/model.h"
#include "runtime/object/object_runtime.h"
#include "runtime/value/function.h"
#include "runtime/value/records.h"

#include <fmt/format.h>
#include <typeinfo>

namespace tevo {

namespace {

Value alias_of_field(const Value& object, Symbol field, size_t declared_fields) {
    auto& aliases = object.as<ObjectValue>()->field_aliases;
    for (const auto& [name, alias] : aliases)
        if (name == field)
            return alias;
    if (aliases.empty())
        aliases.reserve(declared_fields);
    auto target = Ref<LvalueRef>::make();
    target->form = LvalueRef::Form::Field;
    target->field_name = field;
    target->object = object.record();
    target->object->retain_weak();
    Value alias = Value::from(Kind::AliasRef, std::move(target));
    aliases.emplace_back(field, alias);
    return alias;
}

// Method scopes come and go with every call: recycle the memory of their
// lazy names as scopes do theirs.
struct NamesPool {
#if defined(__SANITIZE_ADDRESS__)
    static constexpr size_t kLimit = 0;
#else
    static constexpr size_t kLimit = 1024;
#endif
    std::vector<void*> free;
    ~NamesPool() {
        for (void* memory : free)
            ::operator delete(memory);
    }
};
thread_local NamesPool t_names_pool;

// The lazily bound names of one method scope.
class MethodScopeNames final : public LazyBindings {
public:
    MethodScopeNames(Value receiver, Value klass, Symbol method_name, bool is_static,
                     const ClassCache* fields)
        : m_receiver(std::move(receiver)), m_class(std::move(klass)), m_method_name(method_name),
          m_is_static(is_static), m_fields(fields) {}

    static void* operator new(size_t size) {
        auto& free = t_names_pool.free;
        if (size == sizeof(MethodScopeNames) && !free.empty()) {
            void* memory = free.back();
            free.pop_back();
            return memory;
        }
        return ::operator new(size);
    }
    static void operator delete(void* memory, size_t size) {
        auto& free = t_names_pool.free;
        if (size == sizeof(MethodScopeNames) && free.size() < NamesPool::kLimit) {
            free.push_back(memory);
            return;
        }
        ::operator delete(memory);
    }

    bool bind(Environment& scope, Symbol name) override {
        if (m_fields) {
            auto field = m_fields->declared_fields.find(name);
            if (field != m_fields->declared_fields.end() && field->second.is_mutable) {
                scope.append_binding(
                    name, alias_of_field(m_receiver, name, m_fields->declared_fields.size()), false,
                    false);
                return true;
            }
        }
        const WellKnownNames& symbols = names();
        Value value;
        if (name == symbols.self || name == symbols.this_)
            value = m_receiver;
        else if (name == symbols.current_class)
            value = m_class;
        else if (name == symbols.method_name)
            value = Value::string(m_method_name.view());
        else if (name == symbols.is_static_method)
            value = Value::boolean(m_is_static);
        else
            return false;
        scope.append_binding(name, std::move(value), false, false);
        return true;
    }

    // The mutable declared field a name stands for, which `bind` binds
    // to a live alias of the receiver's field; null for other names.
    const ClassCache::DeclaredField* mutable_field(Symbol name) const {
        if (!m_fields)
            return nullptr;
        auto declared = m_fields->declared_fields.find(name);
        if (declared == m_fields->declared_fields.end() || !declared->second.is_mutable)
            return nullptr;
        return &declared->second;
    }

    const Value& receiver() const { return m_receiver; }

    void for_each_value(FunctionRef<void(const Value&)> visit) const override {
        visit(m_receiver);
        visit(m_class);
    }

protected:
    void drop_payload() override {
        m_receiver = Value();
        m_class = Value();
    }

private:
    Value m_receiver;
    Value m_class;
    Symbol m_method_name;
    bool m_is_static;
    const ClassCache* m_fields; // owned by the class that m_class holds
};

// The function value one invocation runs: the method's own, with the
// method scope as its defining scope.
Ref<FunctionValue> invocation_function(const Ref<MethodValue>& method, EnvRef method_scope) {
    const FunctionValue& declared = *method->function;
    auto function = Ref<FunctionValue>::make();
    function->params = declared.params;
    function->name = declared.name;
    function->return_type = declared.return_type;
    function->body = declared.body;
    function->env = std::move(method_scope);
    function->method = method;
    function->is_async = declared.is_async;
    return function;
}

void store_entry(ObjectValue& object, Symbol name, Value value) {
    if (Value* slot = object.find_field(name))
        *slot = std::move(value);
    else
        object.fields.emplace_back(name, std::move(value));
}

// A trivial getter answers the field without running, when running it
// would give the same: no arguments, not async, and the name is one the
// method scope binds to that field (no parameter, `__argc__` aside).
std::optional<Value> getter_answer(const MethodValue& method, const ClassCache& cache,
                                   const ObjectValue& object, bool has_arguments) {
    Symbol field = method.getter_field;
    if (!field || method.is_async || has_arguments || field == names().argc)
        return std::nullopt;
    auto declared = cache.declared_fields.find(field);
    if (declared == cache.declared_fields.end())
        return std::nullopt;
    Value* entry = const_cast<ObjectValue&>(object).find_field_at(declared->second.index, field);
    if (!entry)
        return std::nullopt;
    // A `const` field is bound to the entry as stored; only a plain value
    // reads the same through that binding.
    if (!declared->second.is_mutable &&
        (is_weak_form(entry->kind()) || entry->is(Kind::Ref) || entry->is(Kind::AliasRef)))
        return std::nullopt;
    Value value = entry->resolve_weak_value();
    if (value.is(Kind::AliasRef))
        return std::nullopt;
    return value;
}

// A fresh method scope for a call on `object`, binding its names lazily.
EnvRef make_method_scope(const Value& object, const Ref<UserClassValue>& klass, Symbol name,
                         const MethodValue& method, const ClassCache& cache) {
    EnvRef method_scope = Environment::make(method.function->env);
    method_scope->set_lazy_bindings(Ref<MethodScopeNames>::make(
        object, Value::from(Kind::UserClass, klass), name, false, &cache));
    return method_scope;
}

} // namespace

std::optional<Result<Value>> object_model::trivial_getter_answer(ObjectRuntime& runtime,
                                                                 const MethodValue& method,
                                                                 const ClassCache& cache,
                                                                 const ObjectValue& object,
                                                                 bool has_arguments) {
    std::optional<Value> answer = getter_answer(method, cache, object, has_arguments);
    if (!answer)
        return std::nullopt;
    if (Symbol declared = method.function->return_type) {
        Result<void> typed = runtime.assert_return_type(declared, method.function->name, *answer);
        if (typed.is_error())
            return Result<Value>(typed.release_error());
    }
    return Result<Value>(std::move(*answer));
}

// A closure or Ref that the body made and that outlives the call holds
// the method scope (through the call scope), and the receiver the method
// scope binds may hold that closure or Ref back in a field: such a scope
// is left like any other that is still held, so that the cycle goes once
// nothing else reaches it. Most calls end holding it alone; an async
// method's task holds it until the body has run, and leaves it then.
void object_model::release_method_scope(ObjectRuntime& runtime, const MethodValue& method,
                                        const EnvRef& method_scope) {
    if (method_scope->strong_count() > 1 && !method.is_async) [[unlikely]]
        runtime.release_left_scope(method_scope);
}

bool object_model::PendingMethodScope::const_fields_are_aliases(const ClassCache& fields) {
    for (const FieldSpec* spec : fields.const_specs)
        if (!fields.declared_fields.at(spec->name).is_mutable)
            return false;
    return true;
}

const EnvRef& object_model::PendingMethodScope::make() {
    if (!m_scope)
        m_scope = make_method_scope(m_receiver, m_class, m_method_name, m_method, m_fields);
    return m_scope;
}

uint32_t object_model::PendingMethodScope::mutable_field(Symbol name, FieldSite& site) const {
    // A class never changes: what the site found for it holds.
    if (site.class_serial == m_class->serial) [[likely]]
        return site.index;
    auto declared = m_fields.declared_fields.find(name);
    bool found = declared != m_fields.declared_fields.end() && declared->second.is_mutable;
    // What object_store_slot checks before it stores a number as it is.
    auto spec = m_fields.first_spec.find(name);
    bool plain =
        spec != m_fields.first_spec.end() && !spec->second->is_weak && !spec->second->declared_type;
    site = {m_class->serial, found ? declared->second.index : FieldSite::kNoField, found && plain};
    return site.index;
}

std::optional<Value> object_model::PendingMethodScope::read(Symbol name, FieldSite& site) const {
    if (uint32_t index = mutable_field(name, site); index != FieldSite::kNoField) {
        Value* entry = m_receiver.as<ObjectValue>()->find_field_at(index, name);
        return entry ? entry->resolve_weak_value() : Value();
    }
    if (name == names().self || name == names().this_)
        return m_receiver;
    return std::nullopt;
}

const Value* object_model::PendingMethodScope::receiver_named(Symbol name, FieldSite& site) const {
    if ((name != names().self && name != names().this_) ||
        mutable_field(name, site) != FieldSite::kNoField)
        return nullptr;
    return &m_receiver;
}

const Value* object_model::PendingMethodScope::object_in_field(Symbol name, FieldSite& site) const {
    if (name == names().self || name == names().this_)
        return nullptr;
    const Value* entry = field_found(name, site);
    return entry && entry->is(Kind::Object) ? entry : nullptr;
}

bool object_model::PendingMethodScope::binds_others(Symbol name) {
    const WellKnownNames& symbols = names();
    return name == symbols.current_class || name == symbols.method_name ||
           name == symbols.is_static_method;
}

const EnvRef& object_model::PendingMethodScope::above() const {
    return m_method.function->env;
}

std::optional<Result<void>> object_model::PendingMethodScope::write(ObjectRuntime& runtime,
                                                                    Symbol name, Value value,
                                                                    FieldSite& site) const {
    if (mutable_field(name, site) == FieldSite::kNoField)
        return std::nullopt;
    return runtime.object_store_slot(m_receiver, name, std::move(value), false);
}

Result<Value> ObjectRuntime::invoke_object_method_with_context(const Value& object,
                                                               const Ref<UserClassValue>& klass,
                                                               Symbol name,
                                                               const Ref<MethodValue>& method,
                                                               CallArguments arguments) {
    auto* record = object.as<ObjectValue>();
    const ClassCache& cache = object_model::class_cache(*klass);

    bool has_arguments = !arguments.positional.empty() || !arguments.named.empty();
    if (std::optional<Result<Value>> answer =
            object_model::trivial_getter_answer(*this, *method, cache, *record, has_arguments))
        return std::move(*answer);

    EnvRef method_scope = make_method_scope(object, klass, name, *method, cache);

    // `const` fields: their value at entry, shared with the object when it
    // is a collection, kept for the write-back.
    std::vector<std::pair<Symbol, Value>> snapshot;
    for (const FieldSpec* spec : cache.const_specs) {
        const ClassCache::DeclaredField& declared = cache.declared_fields.at(spec->name);
        if (declared.is_mutable)
            continue; // redeclared mutable: bound as an alias
        Value entry;
        if (Value* field = record->find_field_at(declared.index, spec->name)) {
            if (is_composite_kind(field->kind()))
                *field = Value::into_shared_if_composite(std::move(*field));
            entry = *field;
        }
        method_scope->define_with_storage(spec->name, entry, false, false);
        snapshot.emplace_back(spec->name, std::move(entry));
    }

    // An async method becomes a task that runs later; any other runs now,
    // without a function value of its own. The task's function value
    // carries the method, so that whatever resumes the body can put it on
    // the running-method stack for each resume (and take it off when the
    // body suspends): super works in async methods too.
    ObjectHooks& hooks = object_state().object_hooks;
    Result<Value> outcome =
        method->is_async
            ? hooks.call_function(invocation_function(method, method_scope), std::move(arguments))
            : hooks.run_method_body(*method->function, method_scope, method, std::move(arguments));
    if (outcome.is_error()) {
        object_model::release_method_scope(*this, *method, method_scope);
        return outcome;
    }
    Value result = outcome.release_value();

    for (auto& [field_name, original] : snapshot) {
        const Binding* binding = method_scope->find_here(field_name);
        if (!binding)
            continue;
        Value current = binding->value;
        Value* entry = record->find_field(field_name);
        Value in_object = entry ? *entry : Value();
        // Changed through the object during the call and not through the
        // name: the object's value stays.
        if (!in_object.coerced_eq(original) && current.coerced_eq(original))
            continue;
        store_entry(*record, field_name, std::move(current));
    }
    object_model::release_method_scope(*this, *method, method_scope);
    return result;
}

Result<Value> ObjectRuntime::invoke_class_method_with_method(const Ref<UserClassValue>& klass,
                                                             Symbol name,
                                                             const Ref<MethodValue>& method,
                                                             CallArguments arguments) {
    Value class_value = Value::from(Kind::UserClass, klass);
    EnvRef method_scope = Environment::make(method->function->env);
    method_scope->set_lazy_bindings(
        Ref<MethodScopeNames>::make(class_value, class_value, name, true, nullptr));
    if (method->is_async)
        return object_state().object_hooks.call_function(
            invocation_function(method, std::move(method_scope)), std::move(arguments));
    return object_state().object_hooks.run_method_body(*method->function, method_scope, method,
                                                       std::move(arguments));
}

namespace {

bool is_refreshed(const FieldName& name, const Value& value) {
    return !name.is_text() && (is_composite_kind(value.kind()) || value.is(Kind::Cell));
}

} // namespace

namespace {

// The names of a method scope that has not bound `name` yet.
const MethodScopeNames* unbound_method_names(const Environment& scope, Symbol name) {
    // The class is final: its exact type is the test, cheaper than a cast.
    const LazyBindings* lazy = scope.lazy_bindings();
    if (!lazy || typeid(*lazy) != typeid(MethodScopeNames))
        return nullptr;
    auto* names = static_cast<const MethodScopeNames*>(lazy);
    for (const Binding& binding : scope.bindings())
        if (binding.name == name)
            return nullptr; // bound already: the binding answers
    return names;
}

} // namespace

// What the alias would read: the field, found by name, as stored.
std::optional<Value> object_model::method_field(const Environment& scope, Symbol name) {
    const MethodScopeNames* names = unbound_method_names(scope, name);
    const ClassCache::DeclaredField* field = names ? names->mutable_field(name) : nullptr;
    if (!field)
        return std::nullopt;
    Value* entry = names->receiver().as<ObjectValue>()->find_field_at(field->index, name);
    return entry ? entry->resolve_weak_value() : Value();
}

// What a write through the alias does (assign_reference_with_weak_write).
std::optional<Result<void>> object_model::write_method_field(ObjectRuntime& runtime,
                                                             const Environment& scope, Symbol name,
                                                             Value value) {
    const MethodScopeNames* names = unbound_method_names(scope, name);
    if (!names || !names->mutable_field(name))
        return std::nullopt;
    return runtime.object_store_slot(names->receiver(), name, std::move(value), false);
}

bool object_model::has_refreshed_fields(const ObjectValue& object) {
    for (const auto& [field_name, value] : object.fields)
        if (is_refreshed(field_name, value))
            return true;
    return false;
}

void ObjectRuntime::refresh_method_field_bindings(const EnvRef& scope, const Value& object) {
    // Only collections are refreshed; copy out just those, since the
    // refresh may run into lazy bindings.
    std::vector<std::pair<Symbol, Value>> fields;
    for (const auto& [field_name, value] : object.as<ObjectValue>()->fields)
        if (is_refreshed(field_name, value))
            fields.emplace_back(field_name.symbol(), value);
    for (auto& [field_name, value] : fields) {
        std::optional<Value> bound = scope->get_optional(field_name);
        if (bound && (bound->is(Kind::Ref) || bound->is(Kind::AliasRef)))
            continue;
        scope->refresh_existing_binding(field_name,
                                        Value::into_shared_if_composite(std::move(value)));
    }
}

Result<Value> ObjectRuntime::call_class_method(const Value& klass, MethodName name,
                                               CallArguments arguments) {
    auto* record = klass.as<UserClassValue>();
    MethodValue* method = find_static_method(*record, name.symbol);
    if (!method)
        return TevoCoreError::thrown(
            fmt::format("unsupported static method '{}' for {}", name.text, record->name.view()));
    return invoke_class_method_with_method(klass.ref<UserClassValue>(), name.symbol,
                                           Ref<MethodValue>::retained(method),
                                           std::move(arguments));
}

MethodValue* ObjectRuntime::find_next_method(const UserClassValue& klass, Symbol name,
                                             bool is_static) {
    const auto& stack = object_state().method_stack;
    if (stack.empty())
        return nullptr;
    const MethodValue* current = stack.back().get();
    bool found_current = false;
    for (const UserClassValue* k = &klass; k; k = k->parent.get()) {
        auto consider =
            [&](const absl::flat_hash_map<Symbol, Ref<MethodValue>>& table) -> MethodValue* {
            auto entry = table.find(name);
            if (entry == table.end())
                return nullptr;
            if (found_current)
                return entry->second.get();
            if (entry->second.get() == current)
                found_current = true;
            return nullptr;
        };
        if (is_static) {
            if (MethodValue* next = consider(k->body().static_methods))
                return next;
            continue;
        }
        if (MethodValue* next = consider(k->body().methods))
            return next;
        for (const Ref<TraitValue>& trait : k->body().traits)
            if (MethodValue* next = consider(trait->methods))
                return next;
    }
    return nullptr;
}

} // namespace tevo
