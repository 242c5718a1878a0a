#pragma once

// The object model's own per-runtime pieces beside its records
// (runtime/value/object_records.h): the method cache of call sites and the
// count of objects that answer `__demolish__` as objects are made.

#include "runtime/value/object_records.h"

namespace tevo {

class ObjectRuntime;

namespace object_model {

// The method a call site met last, per runtime: a small table indexed by
// the site and checked by the receiver's class and the method name. A class
// never changes once made (a redefinition makes a new class), so a hit is
// the method a lookup would find.
class MethodCallCache {
public:
    MethodValue* find(const void* site, const UserClassValue& klass, Symbol name) const {
        const Entry& entry = m_entries[slot(site)];
        return entry.class_serial == klass.serial && entry.name == name ? entry.method : nullptr;
    }
    void remember(const void* site, const UserClassValue& klass, Symbol name, MethodValue* method) {
        m_entries[slot(site)] = {klass.serial, name, method};
    }

private:
    struct Entry {
        uint64_t class_serial = 0;
        Symbol name;
        MethodValue* method = nullptr; // owned by the class's tables
    };
    static constexpr size_t kEntries = 256;
    static size_t slot(const void* site) {
        return (reinterpret_cast<uintptr_t>(site) >> 4) & (kEntries - 1);
    }
    std::array<Entry, kEntries> m_entries{};
};

// Every object is announced here when it is made, so that scope clean-up
// can tell at once whether any live object answers `__demolish__`.
void track_new_object(ObjectRuntime& runtime, ObjectValue& object);
// A native handle whose resource goes back when its last object does is
// announced here: clean-up demolishes it only when it dies inside
// collections, where a cycle would keep it.
void track_new_handle(ObjectRuntime& runtime, ObjectValue& object);

} // namespace object_model

} // namespace tevo
