#pragma once

// Compiled expressions of one runtime by (pattern, flags text). Bounded:
// entries live in two generations; when the young one is full it becomes
// the old one and the previous old one is dropped, and a hit in the old
// generation moves the entry to the young one. So patterns in use stay
// compiled, while a script that makes new patterns in a loop holds at most
// twice the generation size.

#include "runtime/regex/regex.h"

#include <absl/container/flat_hash_map.h>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

namespace tevo {

class RegexCache {
public:
    static constexpr size_t kGenerationSize = 256;

    using Compiled = std::shared_ptr<const CompiledRegex>;

    // The entry for the pair, or nullptr.
    Compiled find(std::string_view pattern, std::string_view flags);
    void insert(std::string_view pattern, std::string_view flags, Compiled compiled);

    size_t size() const { return m_young.size() + m_old.size(); }
    bool empty() const { return size() == 0; }

private:
    using Key = std::pair<std::string, std::string>;
    using KeyView = std::pair<std::string_view, std::string_view>;
    struct KeyHash {
        using is_transparent = void;
        size_t operator()(const KeyView& key) const;
        size_t operator()(const Key& key) const { return (*this)(KeyView(key.first, key.second)); }
    };
    struct KeyEq {
        using is_transparent = void;
        bool operator()(const KeyView& a, const KeyView& b) const { return a == b; }
        bool operator()(const Key& a, const KeyView& b) const {
            return KeyView(a.first, a.second) == b;
        }
        bool operator()(const KeyView& a, const Key& b) const {
            return a == KeyView(b.first, b.second);
        }
        bool operator()(const Key& a, const Key& b) const { return a == b; }
    };
    using Generation = absl::flat_hash_map<Key, Compiled, KeyHash, KeyEq>;

    Generation m_young;
    Generation m_old;
};

} // namespace tevo
