/*
 * Looks entries up by string views, so a lookup copies no text, and builds an owning key only when
 * insert() stores one.
 */
#include "runtime/regex/regex_cache.h"

#include <absl/hash/hash.h>

namespace tevo {

size_t RegexCache::KeyHash::operator()(const KeyView& key) const {
    return absl::HashOf(key.first, key.second);
}

RegexCache::Compiled RegexCache::find(std::string_view pattern, std::string_view flags) {
    KeyView key(pattern, flags);
    if (auto found = m_young.find(key); found != m_young.end())
        return found->second;
    auto found = m_old.find(key);
    if (found == m_old.end())
        return nullptr;
    // Taken out and erased before insert(), which may replace m_old and so invalidate `found`.
    Compiled compiled = std::move(found->second);
    m_old.erase(found);
    insert(pattern, flags, compiled);
    return compiled;
}

void RegexCache::insert(std::string_view pattern, std::string_view flags, Compiled compiled) {
    if (m_young.size() >= kGenerationSize) {
        m_old = std::move(m_young);
        m_young = Generation();
    }
    m_young.insert_or_assign(Key(pattern, flags), std::move(compiled));
}

} // namespace tevo
