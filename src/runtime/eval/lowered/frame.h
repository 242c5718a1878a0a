#pragma once

// Where lowered nodes run: a scope, or the slots of a call whose body
// binds every name at a place known ahead (its call scope, and the blocks
// and loop iterations with a scope of their own, each a level of slots
// while it is open). Such a call makes no Environment unless something
// asks for one (a node the tree walker runs, a general assignment, a
// native reading its caller's scope, a clean-up that can demolish): the
// chain of scopes open at that moment is then made from the slots, one
// Environment per open level with the names it has bound so far, and the
// call goes on in those scopes. When nothing but the frame came to hold
// them, they go back into the slots, in a body where a loop runs in slots.
// A top-level statement's loops and blocks keep their names in slots the
// same way, with the global scope around them.

#include "common/result.h"
#include "runtime/value/control_flow.h"
#include "runtime/value/environment.h"
#include "runtime/value/object_records.h"

#include <cstddef>
#include <cstdint>
#include <new>
#include <vector>

namespace tevo {
class EvalRuntime;
namespace object_model {
class PendingMethodScope;
}
} // namespace tevo

namespace tevo::lowered {

class LoweredBody;

// How a lowered statement ended; a return's value waits in its frame's
// `returned`...
using Flow = ControlFlow::Kind;
// ...and an error in its frame's `failure`: the outcome stays a byte.
inline constexpr Flow kFailed{4};

// The names a scope binds, in binding order, whether each is mutable, and
// the slot of the first in a slot frame.
//
// A scope where closures (or Refs) may be made, or that holds one where
// they may, keeps the names they read in an Environment of its own, its
// cells: the closures hold it as the scope they were made in, the frame
// reaches it while it runs in slots, and it binds, in binding order, the
// captured names bound so far. Name i is at `cell_at[i]` there, or kInSlot
// for a name no closure reads, kept in its slot. A slot frame's scopes
// with cells come first (the call scope, and each one holding the next),
// each with the cells of the one around as its parent. Once the scope is
// left, or made from the slots, its cells bind all its names in binding
// order, as the tree walker's scope does.
struct ScopeShape {
    static constexpr uint32_t kInSlot = UINT32_MAX;

    uint32_t base = 0;
    std::vector<Symbol> names;
    std::vector<bool> is_mutable;
    bool with_cells = false;
    std::vector<uint32_t> cell_at;
};

struct Frame {
    static constexpr uint32_t kMaxDepth = 8;

    // A call's (whose run sets `returned`), or one with a place for it.
    explicit Frame(EnvRef scope, Value* returned = nullptr)
        : scope(std::move(scope)), returned(returned) {}
    Frame(const Frame&) = delete;
    Frame& operator=(const Frame&) = delete;
    ~Frame() {
        if (own_failure.is_error()) [[unlikely]]
            own_failure.~Result();
    }
    inline Frame(Value* slots, uint32_t bound, const LoweredBody& body, const EnvRef& parent);
    // A top-level statement's: no scope of its own open yet, the global
    // scope around it.
    Frame(Value* slots, bool returns_to_slots, const EnvRef& global, Value& returned)
        : slots(slots), storage(returns_to_slots ? slots : nullptr), parent(&global),
          returned(&returned) {}
    // A scope of its own nested in `outer`'s, whose failures are outer's.
    Frame(EnvRef scope, const Frame& outer) : Frame(std::move(scope), outer.returned) {
        failure = outer.failure;
    }

    // The scope the nodes run in, made now from the slots if there is none.
    const EnvRef& environment() {
        if (slots) [[unlikely]]
            make_environment();
        return scope;
    }

    // The scope the function was made in; a method's, made now if its
    // call has not made it yet.
    const EnvRef& parent_scope() {
        if (pending && !*parent) [[unlikely]]
            make_pending_scope();
        return *parent;
    }

    // After something that may have made the scopes from the slots.
    void back_to_slots() {
        if (storage && !slots) [[unlikely]]
            return_to_slots();
    }

    // Whether the slot of a local name, `hops` scopes out, is mutable.
    template <typename Node>
    bool slot_is_mutable(const Node& local) const {
        return levels[depth - 1 - local.hops].shape->is_mutable[local.index];
    }

    // A let of the innermost open scope, stored in its slot.
    void bind(uint32_t index, Value stored) {
        Level& level = levels[depth - 1];
        slots[level.shape->base + index] = std::move(stored);
        level.bound = index + 1;
    }

    // ...and a number, which needs no storage form.
    void bind_number(uint32_t index, double number) {
        Level& level = levels[depth - 1];
        slots[level.shape->base + index] = Value::number(number);
        level.bound = index + 1;
    }

    // A scope of its own opens in the slots (a frame in scopes runs it in
    // a frame of its own)...
    void open(const ScopeShape& shape) { levels[depth++] = {&shape, 0}; }
    // ...and closes as the tree walker leaves it, with the outcome of its
    // statements.
    Flow close(EvalRuntime& runtime, Flow outcome);
    // The fast half of close, inline where loops close a level each pass:
    // in slots while no object anywhere answers `__demolish__`, there is
    // nothing to do but let the level's names go, last bound first. False
    // when close has the rest to do.
    [[gnu::always_inline]] bool close_plainly(const DemolishableCount& count) {
        if (!slots || count.live != 0) [[unlikely]]
            return false;
        release_level();
        return true;
    }

    // The same for a scope with cells (ScopeShape): its lets bound in a
    // cell when a closure reads them, its cells made as it opens (the call
    // scope's once its parameters are bound in the slots, the captured of
    // which the cells take), its end as the tree walker leaves a scope that
    // something else may hold.
    void bind_in_cells(uint32_t index, Value stored);
    void open_with_cells(EvalRuntime& runtime, const ScopeShape& shape) {
        open(shape);
        open_cells(runtime);
    }
    void open_cells(EvalRuntime& runtime);
    Flow close_with_cells(EvalRuntime& runtime, Flow outcome);
    // A call whose call scope has cells, left.
    Flow leave_call_with_cells(EvalRuntime& runtime, Flow outcome);

    // The frame's scopes made now and kept for the rest of its run: for
    // code that may read any of its names (an eval's text), which may
    // reach them through a closure's scope.
    void pin();

    // A statement ending with an error, which waits in `failure`.
    Flow failed(TevoCoreError error) {
        *failure = Result<void>(std::move(error));
        return kFailed;
    }
    // A statement's outcome as the tree walker gives it, its value handed
    // to `returned`...
    Flow flow_of(Result<ControlFlow> outcome) {
        if (outcome.is_error()) [[unlikely]]
            return failed(outcome.release_error());
        ControlFlow& flow = outcome.value();
        if (flow.kind == Flow::Return)
            *returned = std::move(flow.value);
        return flow.kind;
    }
    // ...and back, for the tree walker's clean-up to see what is returned
    // (an error taken out of the frame before any clean-up runs).
    Result<ControlFlow> control_flow_of(Flow outcome) {
        if (outcome == kFailed) [[unlikely]]
            return failure->release_error();
        if (outcome == Flow::Return)
            return ControlFlow::returning(std::move(*returned));
        return ControlFlow{outcome, Value()};
    }
    // A scope left as the tree walker leaves it.
    Flow leave_scope(EvalRuntime& runtime, const EnvRef& left, Flow outcome);

    EnvRef scope;
    Value* slots = nullptr; // null while there is a scope
    // The slots, kept while there is a scope, when the scope is to go back
    // into them (bodies with a loop running in slots).
    Value* storage = nullptr;
    const LoweredBody* body = nullptr;
    const EnvRef* parent = nullptr; // the scope the function was made in
    // A method's call whose method scope (*parent) waits until asked for.
    object_model::PendingMethodScope* pending = nullptr;
    // Where a return leaves its value for the call (or the statement of the
    // main program) to take: the statements hand on only how they ended.
    Value* returned = nullptr;
    // Where a statement that fails leaves its error (kept as a Result that
    // failed): the frame's own, or that of the frame it is nested in. The
    // own one is let go by hand, only when it holds an error (its taker
    // empties it), which keeps the commonest frame's end to one test.
    union {
        Result<void> own_failure = Result<void>();
    };
    Result<void>* failure = &own_failure;

    // The scopes open in the slots, the call scope first (a top-level
    // statement's frame has none of its own), and how many names each has
    // bound so far.
    struct Level {
        const ScopeShape* shape;
        uint32_t bound;
    };
    uint32_t depth = 0;
    Level levels[kMaxDepth];
    // The cells of the open levels with cells, which the frame holds a
    // count of while it runs in slots (in scopes, the chain of scopes
    // holds them).
    Environment* cells[kMaxDepth];

    // Whether a slot (or cell) of an open scope holds a collection or
    // shared cell.
    bool slots_bind_collection() const;

    // Whether leaving the innermost open scope has more to do than release
    // its names: what cleanup::left_scope_needs_cleanup answers for a
    // scope, slots being a scope that nothing but the frame holds. Calls
    // and blocks of both evaluators leave their scopes on this answer.
    bool leaving_needs_cleanup(const DemolishableCount& count) const {
        if (slots) [[likely]]
            return object_model::may_demolish(count, [&] { return slots_bind_collection(); });
        return scope_needs_cleanup(count);
    }

    // Whether the method scope is still to be made: names read in it are
    // then answered by `pending`.
    bool method_scope_pending() const { return pending && !*parent; }

private:
    void release_level() {
        Level& level = levels[depth - 1];
        for (uint32_t i = level.bound; i-- > 0;)
            slots[level.shape->base + i] = Value();
        --depth;
    }
    bool scope_needs_cleanup(const DemolishableCount& count) const;
    void make_pending_scope();
    void make_environment();
    void return_to_slots();
    // A level's names all in its cells, in binding order; the names kept
    // in slots back in them.
    void merge_cells(uint32_t at);
    void split_cells(uint32_t at);
    void listed(EvalRuntime& runtime, bool listed);
};

// The slots of a call, on the C++ stack: the values of its first `count`
// names, released last to first as a scope releases its bindings. The
// first `unmade` are left for the caller to make (fill makes those it
// could not).
class Slots {
public:
    static constexpr size_t kCapacity = 16;

    explicit Slots(size_t count, size_t unmade = 0) : m_count(count) { fill(unmade, count); }
    Slots(const Slots&) = delete;
    Slots& operator=(const Slots&) = delete;
    ~Slots() {
        for (size_t i = m_count; i-- > 0;)
            data()[i].~Value();
    }
    Value* data() { return std::launder(reinterpret_cast<Value*>(m_storage)); }
    void fill(size_t first, size_t end) {
        for (size_t i = first; i < end; ++i)
            new (&m_storage[i * sizeof(Value)]) Value();
    }
    // The values let go now, in the destructor's order.
    void clear() {
        for (size_t i = m_count; i-- > 0;)
            data()[i] = Value();
    }

private:
    size_t m_count;
    alignas(Value) std::byte m_storage[kCapacity * sizeof(Value)];
};

// ...and those of a body with more names than that, on the heap.
class HeapSlots {
public:
    explicit HeapSlots(size_t count, size_t unmade = 0)
        : m_count(count), m_values(static_cast<Value*>(::operator new(count * sizeof(Value)))) {
        fill(unmade, count);
    }
    HeapSlots(const HeapSlots&) = delete;
    HeapSlots& operator=(const HeapSlots&) = delete;
    ~HeapSlots() {
        for (size_t i = m_count; i-- > 0;)
            m_values[i].~Value();
        ::operator delete(m_values);
    }
    Value* data() { return m_values; }
    void fill(size_t first, size_t end) {
        for (size_t i = first; i < end; ++i)
            new (&m_values[i]) Value();
    }

private:
    size_t m_count;
    Value* m_values;
};

// Gives a slot frame's scopes, made by whatever runs while it lives, back
// to the slots when it ends, if the frame was in its slots when it began.
class BackToSlots {
public:
    explicit BackToSlots(Frame& frame, bool wanted = true)
        : m_frame(wanted && frame.slots ? &frame : nullptr) {}
    BackToSlots(const BackToSlots&) = delete;
    BackToSlots& operator=(const BackToSlots&) = delete;
    ~BackToSlots() {
        if (m_frame) [[unlikely]]
            m_frame->back_to_slots();
    }

private:
    Frame* m_frame;
};

} // namespace tevo::lowered
