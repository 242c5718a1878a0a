#pragma once

// The record of a BigNum that a method or a static method made: its
// decimal inline, its `is_int` flag, and its runtime's one BigNum class.
// Its field table and its base Dict, which scripts can read and change,
// are made only when something asks for them; until then the methods read
// the decimal itself, so arithmetic makes no texts, tables or classes.
//
// Its fields are pending (ObjectValue::fields_pending), and its base is a
// placeholder that holds nothing: whatever reads the base beyond whether
// there is one completes the fields first, which makes the base Dict too.

#include "runtime/stdlib/bignum/decimal.h"
#include "runtime/value/object_records.h"

#include <typeinfo>

namespace tevo::stdlib::bignum {

class BigNumRecord final : public ObjectValue {
public:
    BigNumRecord(Ref<UserClassValue> shared_class, Decimal&& value, bool is_int);

    // The class every BigNum of a runtime shares until a script asks for
    // one's class (ObjectValue::own_class).
    static Ref<UserClassValue> make_shared_class();

    // Records come and go at the pace of the arithmetic: the last few
    // freed on a thread are kept for the next made there.
    static void* operator new(size_t size);
    static void operator delete(void* record, size_t size);

    const Decimal& value() const { return m_value; }
    bool is_int() const { return m_is_int; }

    // The record behind a value, while its state is still its own: null
    // for any other value, and once its fields and base Dict are made
    // (from then on they are the state, as for any BigNum object).
    static const BigNumRecord* unmade(const Value& value) {
        if (!value.is(Kind::Object))
            return nullptr;
        const auto* record = value.as<ObjectValue>();
        if (!record->fields_pending || typeid(*record) != typeid(BigNumRecord))
            return nullptr;
        return static_cast<const BigNumRecord*>(record);
    }

protected:
    // The three fields and the base Dict, from the decimal.
    void make_pending_fields() override;

private:
    Decimal m_value;
    bool m_is_int;
};

} // namespace tevo::stdlib::bignum
