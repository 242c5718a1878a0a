#include "runtime/value/dict_table.h"

#include <absl/hash/hash.h>

namespace tevo {

namespace {

// Through absl's own view: its hash of std::string_view falls back to the
// standard library's, which is slower.
uint64_t key_hash(std::string_view key) {
    return absl::Hash<absl::string_view>()(absl::string_view(key.data(), key.size()));
}

} // namespace

// Open addressing with linear probing over a power-of-two number of
// slots, at most half full. A slot holds 1 + an entry's position (0: empty)
// and the upper half of that key's hash, which settles most mismatches
// without reading the key.
struct DictTable::HashIndex {
    struct Slot {
        uint32_t position_plus_one = 0;
        uint32_t hash_tag = 0;
    };
    std::vector<Slot> slots;

    size_t mask() const { return slots.size() - 1; }
    static uint32_t tag_of(uint64_t hash) { return static_cast<uint32_t>(hash >> 32); }

    // The slot holding `position`, or the empty one where a key with this
    // hash that is absent would go.
    size_t slot_of(const std::vector<value_type>& entries, std::string_view key,
                   uint64_t hash) const {
        uint32_t tag = tag_of(hash);
        for (size_t at = hash & mask();; at = (at + 1) & mask()) {
            const Slot& slot = slots[at];
            if (slot.position_plus_one == 0)
                return at;
            if (slot.hash_tag == tag && same_key(entries[slot.position_plus_one - 1].first, key))
                return at;
        }
    }

    void add(const std::vector<value_type>& entries, size_t position) {
        uint64_t hash = key_hash(entries[position].first);
        size_t at = slot_of(entries, entries[position].first, hash);
        slots[at] = {static_cast<uint32_t>(position + 1), tag_of(hash)};
    }

    void rebuild(const std::vector<value_type>& entries, size_t slot_count) {
        slots.assign(slot_count, Slot());
        for (size_t position = 0; position < entries.size(); ++position)
            add(entries, position);
    }

    // Empties a slot, moving later slots of its run back so that every key
    // stays reachable from its home slot.
    void vacate(const std::vector<value_type>& entries, size_t hole) {
        for (size_t at = (hole + 1) & mask(); slots[at].position_plus_one != 0;
             at = (at + 1) & mask()) {
            // The tag keeps only the hash's upper half: the home slot comes
            // from the key itself.
            size_t home = key_hash(entries[slots[at].position_plus_one - 1].first) & mask();
            bool reachable_past_hole = ((at - home) & mask()) < ((at - hole) & mask());
            if (!reachable_past_hole) {
                slots[hole] = slots[at];
                hole = at;
            }
        }
        slots[hole] = Slot();
    }
};

namespace {

// The fewest slots that keep `count` entries at most half full.
size_t slots_for(size_t count) {
    size_t slots = 16;
    while (slots < count * 2)
        slots *= 2;
    return slots;
}

} // namespace

DictTable::DictTable(const DictTable& other) : m_entries(other.m_entries) {
    if (other.m_index)
        rebuild_index(slots_for(m_entries.size()));
}

DictTable& DictTable::operator=(const DictTable& other) {
    if (this != &other) {
        m_entries = other.m_entries;
        m_index.reset();
        if (other.m_index)
            rebuild_index(slots_for(m_entries.size()));
    }
    return *this;
}

void DictTable::DropIndex::operator()(HashIndex* index) const {
    delete index;
}

DictTable::DictTable(DictTable&& other) noexcept = default;
DictTable& DictTable::operator=(DictTable&& other) noexcept = default;
DictTable::~DictTable() = default;

size_t DictTable::indexed_position_of(std::string_view key) const {
    const HashIndex::Slot& slot = m_index->slots[m_index->slot_of(m_entries, key, key_hash(key))];
    return slot.position_plus_one == 0 ? m_entries.size() : slot.position_plus_one - 1;
}

void DictTable::append(KeyText key, Value value) {
    m_entries.emplace_back(std::move(key), std::move(value));
    if (m_index) {
        if (m_index->slots.size() < m_entries.size() * 2)
            rebuild_index(m_index->slots.size() * 2);
        else
            m_index->add(m_entries, m_entries.size() - 1);
    } else if (m_entries.size() > kScanLimit) {
        rebuild_index(slots_for(m_entries.size()));
    }
}

void DictTable::rebuild_index(size_t slot_count) {
    if (!m_index)
        m_index.reset(new HashIndex());
    m_index->rebuild(m_entries, slot_count);
}

size_t DictTable::erase_key(std::string_view key) {
    size_t position = position_of(key);
    if (position == m_entries.size())
        return 0;
    remove_at(position);
    return 1;
}

void DictTable::remove_at(size_t position) {
    size_t last = m_entries.size() - 1;
    if (m_index) {
        m_index->vacate(m_entries, m_index->slot_of(m_entries, m_entries[position].first,
                                                    key_hash(m_entries[position].first)));
        if (position != last) {
            size_t moved =
                m_index->slot_of(m_entries, m_entries[last].first, key_hash(m_entries[last].first));
            m_index->slots[moved].position_plus_one = static_cast<uint32_t>(position + 1);
        }
    }
    if (position != last)
        m_entries[position] = std::move(m_entries[last]);
    m_entries.pop_back();
}

void DictTable::clear() {
    m_entries.clear();
    m_index.reset();
}

} // namespace tevo
