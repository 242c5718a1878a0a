#include "runtime/stdlib/bignum/bignum_record.h"

#include "runtime/stdlib/bignum/canonical_string.h"
#include "runtime/stdlib/bignum/state_names.h"
#include "runtime/value/records.h"

namespace tevo::stdlib::bignum {

namespace {

// Kept per thread, as nothing tells a record's runtime when the record is
// freed; the runtimes of a thread share them.
struct FreeRecords {
    static constexpr size_t kKept = 64;
    void* kept[kKept];
    size_t count = 0;
    // Set once the thread ends: a record freed later goes straight back.
    bool closed = false;

    ~FreeRecords() {
        closed = true;
        while (count > 0)
            ::operator delete(kept[--count], sizeof(BigNumRecord));
    }
};

thread_local FreeRecords t_free_records;

} // namespace

void* BigNumRecord::operator new(size_t size) {
    FreeRecords& free = t_free_records;
    if (free.count > 0)
        return free.kept[--free.count];
    return ::operator new(size);
}

void BigNumRecord::operator delete(void* record, size_t size) {
    FreeRecords& free = t_free_records;
    if (!free.closed && free.count < FreeRecords::kKept) {
        free.kept[free.count++] = record;
        return;
    }
    ::operator delete(record, size);
}

Ref<UserClassValue> BigNumRecord::make_shared_class() {
    auto made = Ref<UserClassValue>::make();
    made->name = Symbol::intern("BigNum");
    made->fields = state_field_specs();
    return made;
}

BigNumRecord::BigNumRecord(Ref<UserClassValue> shared_class, Decimal&& value, bool is_int)
    : m_value(std::move(value)), m_is_int(is_int) {
    klass = std::move(shared_class);
    class_shared = true;
    fields_pending = true;
    // Any base value sends every method call to the native dispatcher (the
    // class has none); the base Dict itself comes with the fields.
    base = Value::boolean(true);
}

void BigNumRecord::make_pending_fields() {
    // The text is written when something reads it; its length was checked
    // when the value was made.
    Value text = canonical_string(std::make_shared<const Decimal>(m_value)).value();
    Value flag = Value::boolean(m_is_int);
    auto* state = new DictBuffer();
    state->entries.reserve(3);
    state->entries.emplace(state_names().value.str(), text);
    state->entries.emplace(state_names().text.str(), text);
    state->entries.emplace(state_names().is_int.str(), flag);
    fields.reserve(3);
    fields.emplace_back(state_names().value, text);
    fields.emplace_back(state_names().text, std::move(text));
    fields.emplace_back(state_names().is_int, flag);
    base = make_dict(Kind::Dict, state);
    fields_pending = false;
}

} // namespace tevo::stdlib::bignum
