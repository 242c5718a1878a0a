#pragma once

// The tables of one dump under construction: object entries (as their
// bytes) and code records by id, the ids already given to shared things,
// and the objects whose `__on_dump__` hook has run. Ids are positions,
// handed out in the order the traversal first meets each thing; a position
// is reserved before anything inside it is visited and filled once.
//
// Identities are storage addresses, so the state holds a strong reference
// to every thing it has registered until the dump ends: a hook that lets
// one go cannot make room for another thing at the same address.

#include "common/result.h"
#include "runtime/stdlib/marshal/envelope.h"
#include "runtime/value/value.h"

#include <absl/container/flat_hash_map.h>
#include <absl/container/flat_hash_set.h>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tevo::stdlib::marshal {

class DumpState {
public:
    struct Reservation {
        uint32_t id;
        bool is_new;
    };

    // The id of a shared thing (object, function, bound method, class,
    // trait or shared cell), reserving the next one when it has none.
    Reservation reserve_pointer(const Value& shared);
    // A new id for a plain collection, which has no identity.
    uint32_t reserve_anonymous();
    // The id of a shared thing that already has one.
    std::optional<uint32_t> pointer_of(const Value& shared) const;
    // The entry [kind, payload] under `id`; the payload is the encoded
    // pieces in turn.
    void set_object(uint32_t id, ObjectKind kind, std::initializer_list<std::string_view> payload);

    // The code id of a function, class or trait, reserving the next one
    // when it has none.
    Reservation reserve_code_pointer(const Value& code);
    // The name a code record is bound under; a generated name may still be
    // replaced once by the name a dependency refers to the code by.
    void name_code(uint32_t id, std::string name, bool generated);
    // Makes the record bound under `name`, as code that depends on it
    // refers to it; fails when it is bound under another name already.
    Result<void> claim_code_name(uint32_t id, std::string_view name);
    void set_code(uint32_t id, CodeKind kind, std::string source, CborValue::Array captures,
                  CborValue::Array dependencies);

    // True the first time for an object: its hook is to run now.
    bool mark_hooked(const Value& object);

    // Appends the finished object table and code table, encoded; an id
    // that never got its entry is an error, and so are two code records
    // bound under one name.
    Result<void> write_tables(std::string& out);

private:
    // Fails as the code table would: a record never set, or two bound
    // under one name.
    Result<void> check_code_table() const;

    struct CodeName {
        std::string name;
        bool generated = false;
    };

    // A code record as [kind, name, source, captures, dependencies], all but
    // the name (settled only when the table is written) encoded once set.
    struct CodeEntry {
        CodeKind kind = CodeKind::Function;
        std::string after_name;
        bool is_set = false;
    };

    // Where each entry's bytes lie in m_object_bytes, which has them in the
    // order they were finished; empty until then.
    struct Span {
        size_t offset = 0;
        size_t length = 0;
    };

    std::vector<Span> m_objects;
    std::string m_object_bytes;
    std::vector<CodeEntry> m_codes;
    // The first failure to encode a code record, reported with the table.
    Result<void> m_code_fault;
    std::vector<CodeName> m_code_names;
    absl::flat_hash_map<const void*, uint32_t> m_pointers;
    absl::flat_hash_map<const void*, uint32_t> m_code_pointers;
    absl::flat_hash_set<const void*> m_hooked;
    std::vector<Value> m_retained;
};

} // namespace tevo::stdlib::marshal
