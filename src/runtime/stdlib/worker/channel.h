#pragma once

// The one way data crosses between a runtime and its worker: an unbounded
// channel of plain records (byte strings and texts, never a Value). Any
// number of senders, one receiver; a send never blocks, a receive never
// waits, and each side learns when the other is gone. A receiver that
// found nothing leaves its executor's bell, rung by the next send or by the
// last sender leaving.

#include "runtime/stdlib/sdk/native_operations.h"

#include <deque>
#include <memory>
#include <mutex>
#include <utility>

namespace tevo::stdlib::worker {

template <typename Item>
class Sender;
template <typename Item>
class Receiver;

template <typename Item>
std::pair<Sender<Item>, Receiver<Item>> make_channel();

namespace detail {

template <typename Item>
struct ChannelCore {
    std::mutex mutex;
    std::deque<Item> queue;
    size_t senders = 0;
    bool receiver_alive = true;
    WakeBellRef waiting; // the receiver's bell, while it waits
};

} // namespace detail

template <typename Item>
class Sender {
public:
    Sender() = default;
    Sender(const Sender& other) : m_core(other.m_core) { join(); }
    Sender(Sender&& other) noexcept = default;
    Sender& operator=(Sender other) noexcept {
        std::swap(m_core, other.m_core);
        return *this;
    }
    ~Sender() { leave(); }

    // Whether the receiver is still there to take what is sent.
    bool connected() const {
        if (!m_core)
            return false;
        std::lock_guard lock(m_core->mutex);
        return m_core->receiver_alive;
    }

    // False when the receiver is gone: the item is dropped.
    bool send(Item item) {
        if (!m_core)
            return false;
        WakeBellRef bell;
        {
            std::lock_guard lock(m_core->mutex);
            if (!m_core->receiver_alive)
                return false;
            m_core->queue.push_back(std::move(item));
            bell = std::move(m_core->waiting);
        }
        if (bell)
            bell->ring();
        return true;
    }

private:
    friend std::pair<Sender, Receiver<Item>> make_channel<Item>();
    explicit Sender(std::shared_ptr<detail::ChannelCore<Item>> core) : m_core(std::move(core)) {
        join();
    }
    void join() {
        if (!m_core)
            return;
        std::lock_guard lock(m_core->mutex);
        ++m_core->senders;
    }
    void leave() {
        if (!m_core)
            return;
        WakeBellRef bell;
        {
            std::lock_guard lock(m_core->mutex);
            if (--m_core->senders == 0)
                bell = std::move(m_core->waiting);
        }
        if (bell)
            bell->ring();
    }

    std::shared_ptr<detail::ChannelCore<Item>> m_core;
};

enum class Receipt { Received, Empty, Disconnected };

template <typename Item>
class Receiver {
public:
    Receiver() = default;
    Receiver(const Receiver&) = delete;
    Receiver(Receiver&& other) noexcept = default;
    Receiver& operator=(Receiver&& other) noexcept {
        if (this != &other) {
            leave();
            m_core = std::move(other.m_core);
        }
        return *this;
    }
    ~Receiver() { leave(); }

    // Takes the next item into `item` without waiting. Disconnected: every
    // sender is gone and nothing is left. Empty: `bell` rings once that
    // changes.
    Receipt try_receive(Item& item, const WakeBellRef& bell) {
        if (!m_core)
            return Receipt::Disconnected;
        std::lock_guard lock(m_core->mutex);
        if (m_core->queue.empty()) {
            if (m_core->senders == 0)
                return Receipt::Disconnected;
            m_core->waiting = bell;
            return Receipt::Empty;
        }
        item = std::move(m_core->queue.front());
        m_core->queue.pop_front();
        return Receipt::Received;
    }

private:
    friend std::pair<Sender<Item>, Receiver> make_channel<Item>();
    explicit Receiver(std::shared_ptr<detail::ChannelCore<Item>> core) : m_core(std::move(core)) {}
    void leave() {
        if (!m_core)
            return;
        std::deque<Item> unread;
        {
            std::lock_guard lock(m_core->mutex);
            m_core->receiver_alive = false;
            m_core->waiting.reset();
            unread.swap(m_core->queue);
        }
        m_core.reset();
    }

    std::shared_ptr<detail::ChannelCore<Item>> m_core;
};

template <typename Item>
std::pair<Sender<Item>, Receiver<Item>> make_channel() {
    auto core = std::make_shared<detail::ChannelCore<Item>>();
    return {Sender<Item>(core), Receiver<Item>(core)};
}

} // namespace tevo::stdlib::worker
