/*
 * Carries the outcome of a fallible call as either a value or an error. The general template keeps
 * both in a union with a flag telling which one is alive, while the void form stores just an error
 * whose emptiness means success. The accessors do not check the state, so callers test is_error()
 * or the bool conversion first. TRY does this in a statement expression, moving the error or the
 * value out.
 */
#pragma once

#include "common/error.h"

#include <new>
#include <type_traits>
#include <utility>

namespace tevo {

// Either a value or a TevoCoreError. Language errors and control flow never
// travel as C++ exceptions; fallible functions return a Result and callers
// propagate failures with TRY.
template <typename T>
class [[nodiscard]] Result {
    static_assert(!std::is_reference_v<T>, "a Result holds values, not references");

public:
    Result(T value) : m_ok(true) { new (&m_value) T(std::move(value)); }
    Result(TevoCoreError error) : m_ok(false) { new (&m_error) TevoCoreError(std::move(error)); }

    // Builds T in place from another type, so a function returning Result<std::string> can return
    // a string literal. T and TevoCoreError are excluded and go to the constructors above.
    template <typename U>
    requires(std::is_constructible_v<T, U&&> && !std::is_same_v<std::decay_t<U>, T> &&
             !std::is_same_v<std::decay_t<U>, TevoCoreError>) Result(U&& value)
        : m_ok(true) {
        new (&m_value) T(std::forward<U>(value));
    }

    // The source keeps its flag and a moved-from member, which its own destructor still destroys.
    // As the move is noexcept, a T whose move throws ends the program.
    Result(Result&& other) noexcept : m_ok(other.m_ok) {
        if (m_ok)
            new (&m_value) T(std::move(other.m_value));
        else
            new (&m_error) TevoCoreError(std::move(other.m_error));
    }
    Result& operator=(Result&& other) noexcept {
        if (this != &other) {
            // Must run before m_ok changes, since the flag selects which member to destroy.
            // Without the self check above, this would destroy the source too.
            destroy();
            m_ok = other.m_ok;
            if (m_ok)
                new (&m_value) T(std::move(other.m_value));
            else
                new (&m_error) TevoCoreError(std::move(other.m_error));
        }
        return *this;
    }
    ~Result() { destroy(); }

    bool is_error() const { return !m_ok; }
    explicit operator bool() const { return m_ok; }

    T& value() & { return m_value; }
    const T& value() const& { return m_value; }
    // Leaves m_ok true and the value moved from, so take it only once.
    T release_value() { return std::move(m_value); }
    const TevoCoreError& error() const { return m_error; }
    TevoCoreError release_error() { return std::move(m_error); }

private:
    // Leaves no live member: the caller must construct a new one or be ending the object's life.
    void destroy() {
        if (m_ok)
            m_value.~T();
        else
            m_error.~TevoCoreError();
    }

    // A union neither constructs nor destroys its members, hence the placement new and explicit
    // destructor calls.
    union {
        T m_value;
        TevoCoreError m_error;
    };
    bool m_ok;
};

template <>
class [[nodiscard]] Result<void> {
public:
    Result() = default;
    // An empty error passed here would read as success.
    Result(TevoCoreError error) : m_error(std::move(error)) {}
    Result(Result&&) noexcept = default;
    Result& operator=(Result&&) noexcept = default;

    bool is_error() const { return !m_error.is_empty(); }
    explicit operator bool() const { return m_error.is_empty(); }
    // Lets TRY work unchanged on a Result<void>.
    void release_value() {}
    const TevoCoreError& error() const { return m_error; }
    TevoCoreError release_error() { return std::move(m_error); }

private:
    TevoCoreError m_error; // empty on success
};

} // namespace tevo

// Evaluates a Result; on failure returns its error from the enclosing
// function, otherwise yields the value.
#define TRY(expression)                                                                            \
    ({                                                                                             \
        auto&& try_result_ = (expression);                                                         \
        if (try_result_.is_error()) [[unlikely]]                                                   \
            return try_result_.release_error();                                                    \
        try_result_.release_value();                                                               \
    })
