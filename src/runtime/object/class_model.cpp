// What the object model derives from a class: its chain of field specs,
// method lookups over the class, its traits and its parents, whether it is
// an exception class, and whether its objects answer `__demolish__`. A
// class never changes once made, so each answer is computed once and kept
// in the class's cache.

#include "common/names.h"
#include "runtime/object/model.h"
#include "runtime/object/object.h"
#include "runtime/object/object_runtime.h"

#include <utility>

namespace tevo {

namespace {

bool chain_is_exception(const UserClassValue& klass) {
    for (const UserClassValue* current = &klass; current; current = current->parent.get()) {
        if (current->name == "Exception")
            return true;
        if (!current->parent)
            return current->builtin_parent == "Exception";
    }
    return false;
}

void collect_specs(const UserClassValue& klass, std::vector<const FieldSpec*>& out) {
    // Iterative over the chain, root first, so that deep chains use no stack.
    std::vector<const UserClassValue*> chain;
    for (const UserClassValue* current = &klass; current; current = current->parent.get())
        chain.push_back(current);
    for (auto it = chain.rbegin(); it != chain.rend(); ++it)
        for (const FieldSpec& spec : (*it)->fields)
            out.push_back(&spec);
}

ClassCache& cache_of(const UserClassValue& klass) {
    auto& mutable_class = const_cast<UserClassValue&>(klass);
    if (!mutable_class.cache) {
        auto cache = std::make_unique<ClassCache>();
        collect_specs(klass, cache->field_specs);
        for (const FieldSpec* spec : cache->field_specs) {
            cache->first_spec.try_emplace(spec->name, spec);
            auto [declared, added] = cache->declared_fields.try_emplace(spec->name);
            if (added)
                declared->second.index = static_cast<uint32_t>(cache->declared_fields.size() - 1);
            declared->second.is_mutable = spec->is_mutable;
            if (!spec->is_mutable)
                cache->const_specs.push_back(spec);
        }
        cache->exception_chain = chain_is_exception(klass);
        mutable_class.cache = std::move(cache);
    }
    return *mutable_class.cache;
}

MethodValue* lookup_method(const UserClassValue& klass, Symbol name) {
    for (const UserClassValue* current = &klass; current; current = current->parent.get()) {
        if (auto found = current->body().methods.find(name); found != current->body().methods.end())
            return found->second.get();
        for (const Ref<TraitValue>& trait : current->body().traits)
            if (auto found = trait->methods.find(name); found != trait->methods.end())
                return found->second.get();
    }
    return nullptr;
}

// A native library's methods answer only for objects that carry a base
// value: those native code makes (their classes have no declaration) and
// those of classes derived from a built-in class. A script class that
// merely takes a library class's name gets none of them.
bool may_carry_base(const UserClassValue& klass) {
    for (const UserClassValue* current = &klass; current; current = current->parent.get())
        if (!current->declaration() || current->builtin_parent)
            return true;
    return false;
}

} // namespace

namespace object_model {

ClassCache& make_class_cache(const UserClassValue& klass) {
    return cache_of(klass);
}

bool answers_demolish(const ObjectRuntime& runtime, const UserClassValue& klass) {
    ClassCache& cache = cache_of(klass);
    if (cache.demolish == 0) {
        bool answers = lookup_method(klass, names().demolish) ||
                       (may_carry_base(klass) && runtime.native_methods().has_object_method(
                                                     klass.name, MethodName(names().demolish)));
        cache.demolish = answers ? 2 : 1;
    }
    return cache.demolish == 2;
}

Value new_object(ObjectRuntime& runtime, Ref<UserClassValue> klass, Value base) {
    auto object = Ref<ObjectValue>::make();
    object->klass = std::move(klass);
    object->base = std::move(base);
    track_new_object(runtime, *object);
    return Value::from(Kind::Object, std::move(object));
}

const FieldSpec* first_field_spec(const UserClassValue& klass, Symbol name) {
    ClassCache& cache = class_cache(klass);
    auto found = cache.first_spec.find(name);
    return found == cache.first_spec.end() ? nullptr : found->second;
}

void track_new_object(ObjectRuntime& runtime, ObjectValue& object) {
    if (!object.demolishable() && object.klass && answers_demolish(runtime, *object.klass)) {
        object.demolish_count = runtime.demolishable_count();
        ++object.demolish_count->live;
    }
}

void track_new_handle(ObjectRuntime& runtime, ObjectValue& object) {
    track_new_object(runtime, object);
    if (object.demolishable() && !object.demolished_only_in_collections) {
        object.demolished_only_in_collections = true;
        ++object.demolish_count->only_in_collections;
    }
}

} // namespace object_model

const std::vector<const FieldSpec*>&
ObjectRuntime::collect_field_specs(const UserClassValue& klass) {
    return cache_of(klass).field_specs;
}

MethodValue* ObjectRuntime::find_method_cached(const UserClassValue& klass, Symbol name) {
    // A class with neither body nor parent has no methods; native code
    // makes such classes by the million (one per object), so they get no
    // cache for the answer.
    if (!name || (!klass.own_body && !klass.parent))
        return nullptr;
    ClassCache& cache = cache_of(klass);
    auto [slot, inserted] = cache.methods.try_emplace(name, nullptr);
    if (inserted)
        slot->second = lookup_method(klass, name);
    return slot->second;
}

Ref<MethodValue> ObjectRuntime::find_method(const UserClassValue& klass, Symbol name) {
    return Ref<MethodValue>::retained(find_method_cached(klass, name));
}

MethodValue* ObjectRuntime::find_static_method(const UserClassValue& klass, Symbol name) {
    if (!name)
        return nullptr;
    for (const UserClassValue* current = &klass; current; current = current->parent.get())
        if (auto found = current->body().static_methods.find(name);
            found != current->body().static_methods.end())
            return found->second.get();
    return nullptr;
}

bool ObjectRuntime::class_matches(const UserClassValue& klass) {
    return cache_of(klass).exception_chain;
}

} // namespace tevo
