#pragma once

// Reference-counted heap records. Counts are plain integers: values never
// cross threads. Release is immediate, because when a weak read turns Null
// is observable, but never recursive: a record whose last strong holder
// lets go is queued and torn down by the outermost release in progress, so
// dropping a linked list a million deep uses constant stack.

#include <cstdint>
#include <utility>

namespace tevo {

class HeapObject {
public:
    HeapObject() = default;
    HeapObject(const HeapObject&) = delete;
    HeapObject& operator=(const HeapObject&) = delete;

    void retain() { ++m_strong; }
    void release() {
        if (--m_strong == 0)
            drop(this);
    }
    void retain_weak() { ++m_weak; }
    void release_weak() {
        if (--m_weak == 0)
            delete this;
    }

    uint32_t strong_count() const { return m_strong; }
    // Whether one strong holder and no weak one hold the record: nothing
    // but that holder can reach it.
    bool held_once() const { return m_strong == 1 && m_weak == 1; }
    bool is_alive() const { return m_strong != 0; }

protected:
    virtual ~HeapObject() = default;
    // Releases what the record holds when its last strong holder is gone;
    // the record itself stays while weak holders remain.
    virtual void drop_payload() {}

private:
    static void drop(HeapObject* object);

    uint32_t m_strong = 1;
    uint32_t m_weak = 1; // all strong holders together count as one weak holder
};

// An owning handle to a heap record. Created from a freshly made record
// (whose count starts at 1) with adopt(); copies retain.
template <typename T>
class Ref {
public:
    Ref() = default;
    static Ref adopt(T* object) { return Ref(object); }
    static Ref retained(T* object) {
        if (object)
            object->retain();
        return Ref(object);
    }
    template <typename... Args>
    static Ref make(Args&&... args) {
        return Ref(new T(std::forward<Args>(args)...));
    }

    Ref(const Ref& other) : m_object(other.m_object) {
        if (m_object)
            m_object->retain();
    }
    Ref(Ref&& other) noexcept : m_object(std::exchange(other.m_object, nullptr)) {}
    template <typename U>
    Ref(Ref<U>&& other) noexcept : m_object(other.leak()) {}
    Ref& operator=(Ref other) noexcept {
        std::swap(m_object, other.m_object);
        return *this;
    }
    ~Ref() {
        if (m_object)
            m_object->release();
    }

    T* get() const { return m_object; }
    T* operator->() const { return m_object; }
    T& operator*() const { return *m_object; }
    explicit operator bool() const { return m_object != nullptr; }
    bool operator==(const Ref& other) const { return m_object == other.m_object; }

    // Gives up ownership without releasing.
    T* leak() { return std::exchange(m_object, nullptr); }

private:
    explicit Ref(T* object) : m_object(object) {}
    T* m_object = nullptr;
};

} // namespace tevo
