/*
 * Builds a dump's object and code tables in memory, then appends them to the output together.
 * Callers reserve an id, which adds an empty slot, and fill the slot later, so a thing that refers
 * back to itself finds its id already there. Object and code ids come from separate maps and count
 * separately. write_tables comes last: it refuses slots still empty and settles the code names,
 * which claims may change until then.
 */
#include "runtime/stdlib/marshal/dump_state.h"

#include "runtime/stdlib/marshal/cbor/cbor_codec.h"

#include <fmt/format.h>

namespace tevo::stdlib::marshal {

DumpState::Reservation DumpState::reserve_pointer(const Value& shared) {
    // The new id is the table's size before the slot is added: with three objects stored the next
    // gets 3, and emplace_back then makes index 3 exist. A known address keeps its id and adds
    // nothing.
    auto [slot, inserted] =
        m_pointers.try_emplace(shared.record(), static_cast<uint32_t>(m_objects.size()));
    if (inserted) {
        m_objects.emplace_back();
        m_retained.push_back(shared);
    }
    return {slot->second, inserted};
}

uint32_t DumpState::reserve_anonymous() {
    m_objects.emplace_back();
    return static_cast<uint32_t>(m_objects.size() - 1);
}

std::optional<uint32_t> DumpState::pointer_of(const Value& shared) const {
    auto found = m_pointers.find(shared.record());
    if (found == m_pointers.end())
        return std::nullopt;
    return found->second;
}

void DumpState::set_object(uint32_t id, ObjectKind kind,
                           std::initializer_list<std::string_view> payload) {
    // With 10 bytes stored, a Dict with a 5-byte payload adds a one-byte array head and a one-byte
    // kind, giving Span{10, 7}. Those two bytes keep a finished entry's length above zero, which
    // write_tables relies on to spot unfilled slots.
    size_t offset = m_object_bytes.size();
    cbor::append_head(cbor::major::array, 2, m_object_bytes);
    cbor::append_head(cbor::major::unsigned_integer, static_cast<uint64_t>(kind), m_object_bytes);
    for (std::string_view piece : payload)
        m_object_bytes += piece;
    m_objects[id] = Span{offset, m_object_bytes.size() - offset};
}

DumpState::Reservation DumpState::reserve_code_pointer(const Value& code) {
    auto [slot, inserted] =
        m_code_pointers.try_emplace(code.record(), static_cast<uint32_t>(m_codes.size()));
    if (inserted) {
        m_codes.emplace_back();
        m_code_names.emplace_back();
        m_retained.push_back(code);
    }
    return {slot->second, inserted};
}

void DumpState::name_code(uint32_t id, std::string name, bool generated) {
    m_code_names[id] = CodeName{std::move(name), generated};
}

Result<void> DumpState::claim_code_name(uint32_t id, std::string_view name) {
    // A generated name gives way to the first different name claimed, which is then fixed:
    // generated "a" claimed as "f" becomes "f", and a later claim of "g" fails.
    CodeName& bound = m_code_names[id];
    if (bound.name == name)
        return {};
    if (!bound.generated)
        return TevoCoreError::runtime(
            fmt::format("Code dependency '{}' refers to code bound as '{}'", name, bound.name));
    bound = CodeName{std::string(name), false};
    return {};
}

void DumpState::set_code(uint32_t id, CodeKind kind, std::string source, CborValue::Array captures,
                         CborValue::Array dependencies) {
    CodeEntry& entry = m_codes[id];
    entry.kind = kind;
    entry.is_set = true;
    entry.after_name.clear();
    cbor::append_string(cbor::major::text, source, entry.after_name);
    for (CborValue::Array* list : {&captures, &dependencies}) {
        cbor::append_head(cbor::major::array, list->size(), entry.after_name);
        // Nothing is returned here, so the first encoding failure is kept for write_tables and
        // later ones are dropped.
        for (const CborValue& item : *list)
            if (Result<void> encoded = cbor::encode_item(item, entry.after_name);
                encoded.is_error() && !m_code_fault.is_error())
                m_code_fault = std::move(encoded);
    }
}

bool DumpState::mark_hooked(const Value& object) {
    if (!m_hooked.insert(object.record()).second)
        return false;
    m_retained.push_back(object);
    return true;
}

Result<void> DumpState::write_tables(std::string& out) {
    // The checks run before the first append, so a failed one leaves out untouched.
    for (size_t id = 0; id < m_objects.size(); ++id)
        if (m_objects[id].length == 0)
            return TevoCoreError::runtime(fmt::format("object table slot {} empty", id));
    TRY(check_code_table());
    if (m_code_fault.is_error())
        return std::move(m_code_fault);
    size_t code_bytes = 0;
    for (size_t id = 0; id < m_codes.size(); ++id)
        code_bytes +=
            2 * cbor::kMaxHeadBytes + m_code_names[id].name.size() + m_codes[id].after_name.size();
    out.reserve(out.size() + 2 * cbor::kMaxHeadBytes + m_object_bytes.size() + code_bytes);
    cbor::append_head(cbor::major::array, m_objects.size(), out);
    // Walking by id restores table order when an inner object was finished before its container.
    for (const Span& entry : m_objects)
        out.append(m_object_bytes, entry.offset, entry.length);
    cbor::append_head(cbor::major::array, m_codes.size(), out);
    for (size_t id = 0; id < m_codes.size(); ++id) {
        cbor::append_head(cbor::major::array, 5, out);
        cbor::append_integer(static_cast<int64_t>(m_codes[id].kind), out);
        cbor::append_string(cbor::major::text, m_code_names[id].name, out);
        out += m_codes[id].after_name;
    }
    return {};
}

Result<void> DumpState::check_code_table() const {
    // The views point into m_code_names, which must not change while this set is in use.
    absl::flat_hash_set<std::string_view> bound;
    for (size_t id = 0; id < m_codes.size(); ++id) {
        if (!m_codes[id].is_set)
            return TevoCoreError::runtime(fmt::format("code table slot {} empty", id));
        const std::string& name = m_code_names[id].name;
        // Loading binds every record's name once: two records under one
        // name would load as one.
        if (!bound.insert(name).second)
            return TevoCoreError::runtime(fmt::format("Duplicate code binding '{}'", name));
    }
    return {};
}

} // namespace tevo::stdlib::marshal
