/*
 * Gives tagged CBOR values their deep copies and compares two values by walking both trees
 * together. A tag keeps its content behind a unique_ptr, which cannot be copied, so both copy
 * operations clone the content by hand.
 */
#include "runtime/stdlib/marshal/cbor/cbor_value.h"

namespace tevo::stdlib::marshal::cbor {

CborValue::Tag::Tag(uint64_t number, CborValue content)
    : number(number), content(std::make_unique<CborValue>(std::move(content))) {}

CborValue::Tag::Tag(const Tag& other)
    : number(other.number), content(std::make_unique<CborValue>(*other.content)) {}

CborValue::Tag& CborValue::Tag::operator=(const Tag& other) {
    if (this != &other) {
        number = other.number;
        // The clone is complete before the old content is released, so assigning from a tag nested
        // inside this one works.
        content = std::make_unique<CborValue>(*other.content);
    }
    return *this;
}

// Defined here because unique_ptr needs the complete CborValue to delete it.
CborValue::Tag::~Tag() = default;

bool operator==(const CborValue& left, const CborValue& right) {
    // Equal types make every accessor below match the variant held on both sides.
    if (left.type() != right.type())
        return false;
    switch (left.type()) {
    case CborValue::Type::Null: return true;
    case CborValue::Type::Bool: return left.as_bool() == right.as_bool();
    case CborValue::Type::Integer: return left.as_integer() == right.as_integer();
    case CborValue::Type::Float: return left.as_float() == right.as_float();
    case CborValue::Type::Text: return left.as_text() == right.as_text();
    case CborValue::Type::Bytes: return left.as_bytes() == right.as_bytes();
    case CborValue::Type::Array: return left.as_array() == right.as_array();
    case CborValue::Type::Map: return left.as_map() == right.as_map();
    case CborValue::Type::Tag:
        return left.as_tag().number == right.as_tag().number &&
               *left.as_tag().content == *right.as_tag().content;
    }
    return false;
}

} // namespace tevo::stdlib::marshal::cbor
