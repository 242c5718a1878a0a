#include "runtime/stdlib/bignum/canonical_string.h"

#include "runtime/stdlib/bignum/decimal_detail.h"
#include "runtime/value/records.h"

#include <typeinfo>

namespace tevo::stdlib::bignum {

namespace {

struct CanonicalTextRecord final : DerivedTextRecord {
    explicit CanonicalTextRecord(SharedDecimal v) : value(std::move(v)) {}

    // Its length was checked when the record was made.
    std::string write_text() const override { return write_canonical_text(*value); }

    SharedDecimal value;
};

// A text of more digits than fit inline: only such texts have a record.
bool held_in_record(const Decimal& value) {
    return !value.is_zero() && detail::digits_lower(value.coefficient()) > Value::kInlineTextLimit;
}

} // namespace

Result<Value> canonical_string(SharedDecimal value) {
    if (!held_in_record(*value))
        return Value::string(TRY(canonical_text(*value)));
    TRY(check_text_length(*value));
    return Value::adopt(Kind::String, new CanonicalTextRecord(std::move(value)));
}

const SharedDecimal* decimal_behind(const Value& text) {
    if (!text.is_string())
        return nullptr;
    HeapObject* record = text.record();
    if (text.text_is_inline() || typeid(*record) != typeid(CanonicalTextRecord))
        return nullptr;
    return &static_cast<CanonicalTextRecord*>(record)->value;
}

} // namespace tevo::stdlib::bignum
