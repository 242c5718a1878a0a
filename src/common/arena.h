#pragma once

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <memory>
#include <new>
#include <span>
#include <string_view>
#include <type_traits>
#include <vector>

namespace tevo {

// A bump allocator for objects that need no destructor. Everything
// allocated from an arena is released together when the arena goes.
class Arena {
public:
    Arena() = default;
    Arena(const Arena&) = delete;
    Arena& operator=(const Arena&) = delete;

    void* allocate(size_t size, size_t alignment) {
        size_t offset = (m_used + alignment - 1) & ~(alignment - 1);
        if (offset + size > m_capacity) [[unlikely]] {
            grow(size + alignment);
            offset = (m_used + alignment - 1) & ~(alignment - 1);
        }
        m_used = offset + size;
        return m_current + offset;
    }

    template <typename T, typename... Args>
    T* make(Args&&... args) {
        static_assert(std::is_trivially_destructible_v<T>, "arena objects are never destroyed");
        return new (allocate(sizeof(T), alignof(T))) T(std::forward<Args>(args)...);
    }

    std::string_view copy(std::string_view text) {
        if (text.empty())
            return std::string_view("", 0);
        char* bytes = static_cast<char*>(allocate(text.size(), 1));
        std::memcpy(bytes, text.data(), text.size());
        return {bytes, text.size()};
    }

    template <typename T>
    std::span<T> copy(std::span<const T> items) {
        static_assert(std::is_trivially_copyable_v<T>);
        if (items.empty())
            return {};
        T* out = static_cast<T*>(allocate(sizeof(T) * items.size(), alignof(T)));
        std::memcpy(static_cast<void*>(out), items.data(), sizeof(T) * items.size());
        return {out, items.size()};
    }

    size_t bytes_reserved() const { return m_reserved; }

private:
    // The first block holds the tree of a short text, such as most texts
    // given to eval, and a longer program's blocks double from there. Each
    // level of nested evals keeps its tree while it runs, so room the tree
    // does not use would be memory touched for nothing at every level.
    static constexpr size_t kFirstBlockBytes = 1024;

    void grow(size_t at_least) {
        size_t size = std::max<size_t>(at_least, m_blocks.empty()
                                                     ? kFirstBlockBytes
                                                     : std::min<size_t>(m_capacity * 2, 1 << 20));
        m_blocks.emplace_back(new std::byte[size]); // left uninitialised
        m_current = m_blocks.back().get();
        m_capacity = size;
        m_used = 0;
        m_reserved += size;
    }

    std::vector<std::unique_ptr<std::byte[]>> m_blocks;
    std::byte* m_current = nullptr;
    size_t m_capacity = 0;
    size_t m_used = 0;
    size_t m_reserved = 0;
};

} // namespace tevo
