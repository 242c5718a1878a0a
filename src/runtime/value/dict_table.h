#pragma once

// The entries of a Dict: text key to value, in no order. Most Dicts are
// records of a few fields, so the entries lie side by side in one block
// sized to them and a lookup compares the keys in turn; past kScanLimit
// entries a hash index of positions takes over the lookups. Removing an
// entry moves the last one into its place.

#include "runtime/value/key_text.h"
#include "runtime/value/value.h"

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

namespace tevo {

class DictTable {
public:
    using value_type = std::pair<KeyText, Value>;
    using iterator = value_type*;
    using const_iterator = const value_type*;
    static constexpr size_t kScanLimit = 8;

    DictTable() = default;
    DictTable(const DictTable& other);
    DictTable(DictTable&& other) noexcept;
    DictTable& operator=(const DictTable& other);
    DictTable& operator=(DictTable&& other) noexcept;
    ~DictTable();

    // From any other table of text keys to values.
    template <typename Map>
    requires(!std::is_same_v<std::remove_cvref_t<Map>, DictTable>) DictTable&
    operator=(const Map& map) {
        clear();
        reserve(map.size());
        for (const auto& [key, value] : map)
            insert_or_assign(key, value);
        return *this;
    }

    size_t size() const { return m_entries.size(); }
    bool empty() const { return m_entries.empty(); }
    iterator begin() { return m_entries.data(); }
    iterator end() { return m_entries.data() + m_entries.size(); }
    const_iterator begin() const { return m_entries.data(); }
    const_iterator end() const { return m_entries.data() + m_entries.size(); }

    // Keys are any text: a KeyText (kept as it is when stored),
    // std::string, std::string_view, a literal, or another library's view
    // with data() and size().
    template <typename Key>
    iterator find(const Key& key) {
        return begin() + position_of(key_view(key));
    }
    template <typename Key>
    const_iterator find(const Key& key) const {
        return begin() + position_of(key_view(key));
    }
    // The value under a key that is there.
    template <typename Key>
    const Value& at(const Key& key) const {
        return find(key)->second;
    }
    // The value under a key, or null. `hint` is where the key was found
    // last, in this Dict or another: records made alike hold their keys in
    // one order, so it mostly finds it at once. Set where it is found.
    const Value* find_hinted(const KeyText& key, uint32_t& hint) const {
        if (hint < m_entries.size() && m_entries[hint].first.same_bytes(key)) [[likely]]
            return &m_entries[hint].second;
        size_t position = position_of(key.view());
        if (position == m_entries.size())
            return nullptr;
        hint = static_cast<uint32_t>(position);
        return &m_entries[position].second;
    }
    template <typename Key>
    bool contains(const Key& key) const {
        return position_of(key_view(key)) != size();
    }

    // Adds the entry unless the key is there; the entry under the key and
    // whether it was added.
    template <typename Key, typename... Args>
    std::pair<iterator, bool> try_emplace(const Key& key, Args&&... args) {
        size_t found = position_of(key_view(key));
        if (found != size())
            return {begin() + found, false};
        append(stored_key(key), Value(std::forward<Args>(args)...));
        return {end() - 1, true};
    }
    // Adds an entry whose key the caller knows is not there; below
    // kScanLimit there is no index to keep, and the entry is added here.
    template <typename Key>
    void add_absent(const Key& key, Value value) {
        if (!m_index && m_entries.size() < kScanLimit) [[likely]]
            m_entries.emplace_back(stored_key(key), std::move(value));
        else
            append(stored_key(key), std::move(value));
    }
    template <typename Key, typename... Args>
    std::pair<iterator, bool> emplace(const Key& key, Args&&... args) {
        return try_emplace(key, std::forward<Args>(args)...);
    }
    template <typename Key, typename Stored>
    std::pair<iterator, bool> insert_or_assign(const Key& key, Stored&& value) {
        auto [entry, added] = try_emplace(key);
        entry->second = std::forward<Stored>(value);
        return {entry, added};
    }
    template <typename Key>
    Value& operator[](const Key& key) {
        return try_emplace(key).first->second;
    }

    template <typename Key>
    requires(!std::is_convertible_v<const Key&, const_iterator>) size_t erase(const Key& key) {
        return erase_key(key_view(key));
    }
    void erase(const_iterator entry) { remove_at(static_cast<size_t>(entry - begin())); }
    void clear();
    void reserve(size_t count) { m_entries.reserve(count); }

private:
    struct HashIndex;

    template <typename Key>
    static std::string_view key_view(const Key& key) {
        if constexpr (std::is_convertible_v<const Key&, std::string_view>)
            return key;
        else
            return std::string_view(key.data(), key.size());
    }
    template <typename Key>
    static KeyText stored_key(const Key& key) {
        if constexpr (std::is_same_v<Key, KeyText>)
            return key;
        else
            return KeyText(key_view(key));
    }
    size_t erase_key(std::string_view key);

    // A few entries are scanned here, inline; past kScanLimit the index
    // finds the position.
    size_t position_of(std::string_view key) const {
        if (m_index) [[unlikely]]
            return indexed_position_of(key);
        for (size_t position = 0; position < m_entries.size(); ++position)
            if (same_key(m_entries[position].first, key))
                return position;
        return m_entries.size();
    }
    size_t indexed_position_of(std::string_view key) const;
    // Keys of one record mostly differ in length or first byte, which
    // settles it; short keys are compared here, longer ones by memcmp.
    static bool same_key(const KeyText& stored, std::string_view key) {
        std::string_view text = stored.view();
        if (text.size() != key.size())
            return false;
        if (key.size() > 16)
            return std::memcmp(text.data(), key.data(), key.size()) == 0;
        for (size_t i = 0; i < key.size(); ++i)
            if (text[i] != key[i])
                return false;
        return true;
    }
    void append(KeyText key, Value value);
    void remove_at(size_t position);
    void rebuild_index(size_t slot_count);

    std::vector<value_type> m_entries;
    struct DropIndex {
        void operator()(HashIndex* index) const;
    };
    // Made when the entries outgrow kScanLimit.
    std::unique_ptr<HashIndex, DropIndex> m_index;
};

} // namespace tevo
