#include "runtime/stdlib/marshal/dump_state.h"

#include "runtime/stdlib/marshal/cbor/cbor_codec.h"

#include <fmt/format.h>

namespace tevo::stdlib::marshal {

DumpState::Reservation DumpState::reserve_pointer(const Value& shared) {
    auto [slot, inserted] = m_pointers.try_emplace(shared.record(), static_cast<uint32_t>(m_objects.size()));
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

void DumpState::set_object(uint32_t id, ObjectKind kind, std::initializer_list<std::string_view> payload) {
    size_t offset = m_object_bytes.size();
    cbor::append_head(cbor::major::array, 2, m_object_bytes);
    cbor::append_head(cbor::major::unsigned_integer, static_cast<uint64_t>(kind), m_object_bytes);
    for (std::string_view piece : payload)
        m_object_bytes += piece;
    m_objects[id] = Span{offset, m_object_bytes.size() - offset};
}

DumpState::Reservation DumpState::reserve_code_pointer(const Value& code) {
    auto [slot, inserted] = m_code_pointers.try_emplace(code.record(), static_cast<uint32_t>(m_codes.size()));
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
    CborValue::Array record;
    record.reserve(5);
    record.push_back(CborValue::integer(static_cast<int64_t>(kind)));
    record.push_back(CborValue()); // the binding name, written with the table
    record.push_back(CborValue::text(std::move(source)));
    record.push_back(CborValue::array(std::move(captures)));
    record.push_back(CborValue::array(std::move(dependencies)));
    m_codes[id] = CborValue::array(std::move(record));
}

bool DumpState::mark_hooked(const Value& object) {
    if (!m_hooked.insert(object.record()).second)
        return false;
    m_retained.push_back(object);
    return true;
}

Result<void> DumpState::write_tables(std::string& out) {
    for (size_t id = 0; id < m_objects.size(); ++id)
        if (m_objects[id].length == 0)
            return TevoCoreError::runtime(fmt::format("object table slot {} empty", id));
    std::string codes;
    TRY(cbor::encode_item(CborValue::array(TRY(take_code_table())), codes));
    out.reserve(out.size() + 9 + m_object_bytes.size() + codes.size());
    cbor::append_head(cbor::major::array, m_objects.size(), out);
    for (const Span& entry : m_objects)
        out.append(m_object_bytes, entry.offset, entry.length);
    out += codes;
    return {};
}

Result<CborValue::Array> DumpState::take_code_table() {
    CborValue::Array table;
    table.reserve(m_codes.size());
    absl::flat_hash_set<std::string_view> bound;
    for (size_t id = 0; id < m_codes.size(); ++id) {
        if (!m_codes[id])
            return TevoCoreError::runtime(fmt::format("code table slot {} empty", id));
        const std::string& name = m_code_names[id].name;
        // Loading binds every record's name once: two records under one
        // name would load as one.
        if (!bound.insert(name).second)
            return TevoCoreError::runtime(fmt::format("Duplicate code binding '{}'", name));
        CborValue record = std::move(*m_codes[id]);
        record.as_array()[1] = CborValue::text(name);
        table.push_back(std::move(record));
    }
    return table;
}

} // namespace tevo::stdlib::marshal
