#pragma once

// The one run-time value: a one-byte kind and a payload, 16 bytes in all.
// Scalars are held inline (short texts included); everything else is a
// handle to a reference-counted heap record. Plain composites are
// copy-on-write buffers, so copying one is a retain while its meaning stays
// "a copy is deep".

#include "common/result.h"
#include "common/word_pair.h"
#include "runtime/value/heap.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>

namespace tevo {

// Numbered as the language defines them; a weak handle is its strong kind
// plus 15.
enum class Kind : uint8_t {
    Null = 0,
    Boolean = 1,
    Number = 2,
    String = 3,
    BinaryString = 4,
    Regexp = 5,
    Array = 6,
    ReadOnlyArray = 7,
    Set = 8,
    Bag = 9,
    Dict = 10,
    ReadOnlyDict = 11,
    PairList = 12,
    Pair = 13,
    Function = 14,
    NativeFunction = 15,
    Method = 16,
    Iterator = 17,
    NativeClass = 18,
    UserClass = 19,
    Trait = 20,
    Object = 21,
    Task = 22,
    Channel = 23,
    CancellationSource = 24,
    CancellationToken = 25,
    Cell = 26,
    Ref = 27,
    AliasRef = 28,
    WeakFunction = 29,
    WeakNativeFunction = 30,
    WeakMethod = 31,
    WeakIterator = 32,
    WeakNativeClass = 33,
    WeakUserClass = 34,
    WeakTrait = 35,
    WeakObject = 36,
    WeakTask = 37,
    WeakChannel = 38,
    WeakCancellationSource = 39,
    WeakCancellationToken = 40,
    WeakCell = 41,
    WeakRef = 42,
    WeakAliasRef = 43,
    WeakBox = 44,
};

inline constexpr int kKindCount = 45;
inline constexpr uint8_t kWeakOffset = 15;

constexpr bool is_scalar_kind(Kind k) {
    return k <= Kind::Regexp;
}
constexpr bool is_composite_kind(Kind k) {
    return k == Kind::Array || k == Kind::Set || k == Kind::Bag || k == Kind::Dict ||
           k == Kind::PairList || k == Kind::Pair;
}
constexpr bool is_handle_kind(Kind k) {
    return k >= Kind::Function && k <= Kind::AliasRef;
}
constexpr bool is_weak_handle_kind(Kind k) {
    return k >= Kind::WeakFunction && k <= Kind::WeakAliasRef;
}
constexpr bool is_weak_form(Kind k) {
    return k >= Kind::WeakFunction;
}
constexpr Kind weak_kind_of(Kind strong) {
    return static_cast<Kind>(static_cast<uint8_t>(strong) + kWeakOffset);
}
constexpr Kind strong_kind_of(Kind weak) {
    return static_cast<Kind>(static_cast<uint8_t>(weak) - kWeakOffset);
}

// Records behind the handle kinds (defined where their subsystem lives).
struct StringRecord;
struct RegexpRecord;
struct ArrayBuffer;
struct DictBuffer;
struct PairListBuffer;
struct PairRecord;
struct CellRecord;
struct BoxRecord;
struct NameRecord;
struct FunctionValue;
struct MethodValue;
struct IteratorState;
struct UserClassValue;
struct TraitValue;
struct ObjectValue;
struct TaskState;
struct ChannelState;
struct CancellationState;
struct LvalueRef;

class Value {
public:
    static constexpr size_t kInlineTextLimit = 14;

    // All sixteen bytes are set, so that copies may move them as one block.
    Value() { std::memset(static_cast<void*>(this), 0, sizeof(Value)); }
    static Value null() { return Value(); }
    static Value boolean(bool b) {
        Value v(Kind::Boolean);
        v.m_payload.boolean = b;
        return v;
    }
    static Value number(double n) {
        Value v(Kind::Number);
        v.m_payload.number = n;
        return v;
    }
    static Value string(std::string_view text) { return text_value(Kind::String, text); }
    static Value string(std::string&& text);
    static Value string(const char* text) { return string(std::string_view(text)); }
    static Value binary(std::string_view bytes) { return text_value(Kind::BinaryString, bytes); }
    static Value binary(std::string&& bytes);
    static Value binary(const char* bytes) { return binary(std::string_view(bytes)); }
    static Value regexp(std::string_view pattern, std::string_view flags);

    // Takes over one strong count of `record` (or one weak count for a weak
    // kind).
    static Value adopt(Kind kind, HeapObject* record) {
        Value v(kind);
        v.m_payload.pointer = record;
        return v;
    }
    template <typename T>
    static Value from(Kind kind, Ref<T> record) {
        return adopt(kind, record.leak());
    }

    Value(const Value& other) {
        copy_bytes(other);
        retain_payload();
    }
    Value(Value&& other) noexcept {
        copy_bytes(other);
        other.m_kind = Kind::Null;
        other.m_inline_length = 0;
    }
    // The old payload is released last, once this holds the new one: a
    // release can run clean-up that reads this value's holder.
    Value& operator=(const Value& other) {
        if (this != &other) {
            bool held = holds_record();
            Kind old_kind = m_kind;
            HeapObject* old_record = m_payload.pointer;
            copy_bytes(other);
            retain_payload();
            if (held) {
                if (is_weak_handle_kind(old_kind))
                    old_record->release_weak();
                else
                    old_record->release();
            }
        }
        return *this;
    }
    Value& operator=(Value&& other) noexcept {
        if (this != &other) {
            release_payload();
            copy_bytes(other);
            other.m_kind = Kind::Null;
            other.m_inline_length = 0;
        }
        return *this;
    }
    ~Value() { release_payload(); }

    void swap(Value& other) noexcept {
        char buffer[sizeof(Value)];
        std::memcpy(buffer, static_cast<void*>(this), sizeof(Value));
        copy_bytes(other);
        std::memcpy(static_cast<void*>(&other), buffer, sizeof(Value));
    }

    Kind kind() const { return m_kind; }
    bool is(Kind k) const { return m_kind == k; }
    bool is_null() const { return m_kind == Kind::Null; }
    bool is_number() const { return m_kind == Kind::Number; }
    bool is_string() const { return m_kind == Kind::String; }

    bool as_boolean() const { return m_payload.boolean; }
    double as_number() const { return m_payload.number; }
    // The text of a String or the bytes of a BinaryString.
    std::string_view text() const {
        if (m_inline_length != 0) [[likely]]
            return {reinterpret_cast<const char*>(this) + 2,
                    static_cast<size_t>(m_inline_length - 1)};
        return record_text();
    }
    // Whether that text is held in the value itself rather than in a
    // record (texts of up to kInlineTextLimit bytes).
    bool text_is_inline() const { return m_inline_length != 0; }
    // The number of characters of a String (cached for long texts).
    size_t character_count() const;
    bool text_is_ascii() const;
    // Appends to a String or BinaryString held by nothing else, in place;
    // false (nothing done) when its text is shared.
    bool append_text_in_place(std::string_view more);
    const RegexpRecord& regexp() const {
        return *reinterpret_cast<const RegexpRecord*>(m_payload.pointer);
    }

    // Rules that look at the value alone (conversion methods of objects
    // are the runtime's business). Weak forms and shared cells answer for
    // what they hold.
    std::string_view type_name() const;
    // The type name of a scalar, or of a shared cell holding one.
    const char* scalar_type_name() const;
    bool is_truthy() const;
    bool strict_eq(const Value& other) const;
    bool coerced_eq(const Value& other) const;
    bool is_numeric_comparable() const;
    Result<double> to_number() const;
    std::string render() const;
    void render_into(std::string& out) const;

    // Storage forms: how bindings, fields and slots keep values.
    static Value into_shared_if_composite(Value v) {
        if (!is_composite_kind(v.m_kind)) [[likely]]
            return v;
        return into_shared_composite(std::move(v));
    }
    static Value stored_with_weak_policy(Value v, bool weak) {
        if (!weak) [[likely]]
            return into_shared_if_composite(std::move(v));
        return stored_weakly(std::move(v));
    }
    // The strong value behind a weak form (Null once the target is gone);
    // any other value itself.
    Value resolve_weak_value() const;
    static Value builtin_class(std::string_view name);

    HeapObject* record() const { return m_payload.pointer; }
    template <typename T>
    T* as() const {
        return static_cast<T*>(m_payload.pointer);
    }
    // A new strong handle to the record of a handle kind.
    template <typename T>
    Ref<T> ref() const {
        return Ref<T>::retained(static_cast<T*>(m_payload.pointer));
    }

private:
    explicit Value(Kind kind) : Value() { m_kind = kind; }
    // A value is its sixteen bytes; moved as one block they take two moves.
    void copy_bytes(const Value& other) {
        std::memcpy(static_cast<void*>(this), static_cast<const void*>(&other), sizeof(Value));
    }
    // Texts of up to kInlineTextLimit bytes are written into the value
    // here, its sixteen bytes built in registers and stored at once: the
    // copy that mostly follows (into an Array, a slot) reads them whole,
    // where bytes written one by one would hold it up. Longer texts get a
    // record.
    static Value text_value(Kind kind, std::string_view text) {
        if (text.size() > kInlineTextLimit)
            return text_record_value(kind, text);
        auto [low, high] = short_text_words(text);
        uint64_t first = static_cast<uint64_t>(kind) | (text.size() + 1) << 8 | low << 16;
        uint64_t second = low >> 48 | high << 16;
        Value v(kind);
        store_word_pair(static_cast<void*>(&v), first, second);
        return v;
    }
    // A text of at most fourteen bytes as two little-endian words (bytes 0
    // to 7, then 8 to 13), zero past its end, read without touching a byte
    // beyond it.
    static std::pair<uint64_t, uint64_t> short_text_words(std::string_view text) {
        const char* bytes = text.data();
        size_t size = text.size();
        auto load = [](const char* at, size_t width) {
            uint64_t word = 0;
            std::memcpy(&word, at, width);
            return word;
        };
        if (size >= 8) {
            uint64_t high = size > 8 ? load(bytes + size - 8, 8) >> (8 * (16 - size)) : 0;
            return {load(bytes, 8), high};
        }
        if (size >= 4)
            return {load(bytes, 4) | load(bytes + size - 4, 4) << (8 * (size - 4)), 0};
        if (size == 0) // an empty view may have no storage at all
            return {0, 0};
        uint64_t low = static_cast<uint8_t>(bytes[0]) |
                       uint64_t(static_cast<uint8_t>(bytes[size / 2])) << (8 * (size / 2)) |
                       uint64_t(static_cast<uint8_t>(bytes[size - 1])) << (8 * (size - 1));
        return {low, 0};
    }
    static Value text_record_value(Kind kind, std::string_view text);
    std::string_view record_text() const;
    static Value into_shared_composite(Value v);
    static Value stored_weakly(Value v);

    bool holds_record() const {
        return m_kind >= Kind::String && m_inline_length == 0 && m_payload.pointer;
    }
    void retain_payload() {
        if (holds_record()) {
            if (is_weak_handle_kind(m_kind))
                m_payload.pointer->retain_weak();
            else
                m_payload.pointer->retain();
        }
    }
    void release_payload() {
        if (holds_record()) {
            if (is_weak_handle_kind(m_kind))
                m_payload.pointer->release_weak();
            else
                m_payload.pointer->release();
        }
    }

    // Texts of up to kInlineTextLimit bytes live in m_inline and the payload
    // bytes that follow it; m_inline_length is then their length plus one.
    Kind m_kind;
    uint8_t m_inline_length;
    char m_inline[6];
    union Payload {
        bool boolean;
        double number;
        HeapObject* pointer;
        char text[8];
    } m_payload;

    friend struct ValueInternals;
};

static_assert(sizeof(Value) == 16);

} // namespace tevo
