// Task fibers: stacks mapped with a guard page below them, kept in a
// per-thread pool for reuse, and a context switch that saves only what the
// calling convention asks a callee to keep (x86-64 System V).

#include "runtime/executor/fiber.h"

#include "common/stack.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <sys/mman.h>
#include <unistd.h>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#include <sanitizer/common_interface_defs.h>
#define TEVO_FIBER_ASAN 1
#endif

#if defined(__SANITIZE_THREAD__)
#include <sanitizer/tsan_interface.h>
#define TEVO_FIBER_TSAN 1
#endif

#if !defined(__x86_64__)
#error "task fibers need a context switch for this architecture"
#endif

extern "C" {
// Saves the callee-saved registers and the floating-point control words on
// the current stack, stores the stack pointer in *save, and continues on the
// stack whose saved pointer is `load`.
void tevo_fiber_switch(void** save, void* load);
// The first return address of a new fiber: calls tevo_fiber_main with the
// fiber that was left in r12.
void tevo_fiber_trampoline();
void tevo_fiber_main(tevo::tasks::Fiber* fiber);
}

asm(R"(
.pushsection .text
.globl tevo_fiber_switch
.type tevo_fiber_switch,@function
.p2align 4
tevo_fiber_switch:
    pushq %rbp
    pushq %rbx
    pushq %r12
    pushq %r13
    pushq %r14
    pushq %r15
    subq $8, %rsp
    stmxcsr (%rsp)
    fnstcw 4(%rsp)
    movq %rsp, (%rdi)
    movq %rsi, %rsp
    ldmxcsr (%rsp)
    fldcw 4(%rsp)
    addq $8, %rsp
    popq %r15
    popq %r14
    popq %r13
    popq %r12
    popq %rbx
    popq %rbp
    ret
.size tevo_fiber_switch,.-tevo_fiber_switch

.globl tevo_fiber_trampoline
.type tevo_fiber_trampoline,@function
.p2align 4
tevo_fiber_trampoline:
    .cfi_startproc
    .cfi_undefined rip
    movq %r12, %rdi
    call tevo_fiber_main@PLT
    ud2
    .cfi_endproc
.size tevo_fiber_trampoline,.-tevo_fiber_trampoline
.popsection
)");

namespace tevo::tasks {

// Defined here so that the class can befriend it.
void fiber_main(Fiber* fiber);

struct Stack {
    void* mapping;
    size_t mapped;
    void* low; // the usable part, above the guard page
    size_t size;
    uintptr_t floor;
};

namespace {

// A body needs room for the deepest compile (eval and import inside a
// task) and for the script's own recursion above it. Only touched pages
// cost memory, but every stack takes its whole size of address space, so
// stacks stay well below the main thread's: a few hundred tasks at once fit
// under an address-space limit of a few gigabytes.
constexpr size_t kStackBytes = kCompileStackBytes + kCompileStackBytes / 2;
// Kept stacks hold address space and the pages their bodies touched. The
// pool keeps as many as were ever in use at once (at least this many): a
// program whose tasks come and go maps no stack once it has reached its
// most, and keeps no more than it needed then.
constexpr size_t kPooledStacks = 32;
// The frames at the top of a stack that never return (the fiber's entry
// frame, left by a final switch): the sanitizer's marks there are cleared
// before the stack is used again.
constexpr size_t kEntryFramesBytes = size_t{64} << 10;

void clear_entry_frame_marks(Stack* stack) {
#if defined(TEVO_FIBER_ASAN)
    char* top = static_cast<char*>(stack->low) + stack->size;
    ASAN_UNPOISON_MEMORY_REGION(top - kEntryFramesBytes, kEntryFramesBytes);
#else
    (void)stack;
#endif
}

void unmap(Stack* stack) {
    clear_entry_frame_marks(stack);
    munmap(stack->mapping, stack->mapped);
    delete stack;
}

struct StackPool {
    std::vector<Stack*> free;
    size_t in_use = 0;
    size_t most_in_use = 0;
    ~StackPool() {
        for (Stack* stack : free)
            unmap(stack);
    }
};
thread_local StackPool t_pool;
thread_local Fiber* t_current = nullptr;

Stack* map_stack() {
    size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    size_t mapped = kStackBytes + page;
    void* mapping = mmap(nullptr, mapped, PROT_READ | PROT_WRITE,
                         MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE | MAP_STACK, -1, 0);
    if (mapping == MAP_FAILED)
        return nullptr;
    if (mprotect(mapping, page, PROT_NONE) != 0) {
        int error = errno;
        munmap(mapping, mapped);
        errno = error;
        return nullptr;
    }
    // A stack is touched a few pages at a time: huge pages would make each
    // new fiber clear megabytes.
    madvise(mapping, mapped, MADV_NOHUGEPAGE);
    void* low = static_cast<char*>(mapping) + page;
    return new Stack{mapping, mapped, low, kStackBytes, stack_floor_for(low, kStackBytes)};
}

Stack* acquire_stack() {
    auto& free = t_pool.free;
    Stack* stack = nullptr;
    if (!free.empty()) {
        stack = free.back();
        free.pop_back();
    } else {
        stack = map_stack();
    }
    if (stack)
        t_pool.most_in_use = std::max(t_pool.most_in_use, ++t_pool.in_use);
    return stack;
}

void release_stack(Stack* stack) {
    --t_pool.in_use;
    if (t_pool.free.size() < std::max(kPooledStacks, t_pool.most_in_use)) {
        clear_entry_frame_marks(stack);
        t_pool.free.push_back(stack);
    } else {
        unmap(stack);
    }
}

} // namespace

int Fiber::start(Entry entry, void* argument) {
    m_stack = acquire_stack();
    if (!m_stack)
        return errno != 0 ? errno : ENOMEM;
    m_entry = entry;
    m_argument = argument;

    // The frame tevo_fiber_switch pops on the first resume: control words,
    // six registers (r12 carrying the fiber), then the return address into
    // the trampoline, placed so that the trampoline's call finds the stack
    // aligned as the calling convention wants.
    uintptr_t top = (reinterpret_cast<uintptr_t>(m_stack->low) + m_stack->size) & ~uintptr_t{15};
    auto* return_slot = reinterpret_cast<void**>(top - 24);
    *return_slot = reinterpret_cast<void*>(&tevo_fiber_trampoline);
    auto* registers = reinterpret_cast<uint64_t*>(return_slot) - 6;
    std::memset(registers, 0, 6 * sizeof(uint64_t));
    registers[3] = reinterpret_cast<uint64_t>(this); // r12
    auto* control = reinterpret_cast<uint32_t*>(registers - 1);
    uint32_t mxcsr;
    uint16_t fpu_control;
    asm volatile("stmxcsr %0" : "=m"(mxcsr));
    asm volatile("fnstcw %0" : "=m"(fpu_control));
    control[0] = mxcsr;
    control[1] = fpu_control;
    m_sp = control;
    return 0;
}

Fiber::~Fiber() {
#if defined(TEVO_FIBER_TSAN)
    if (m_tsan_fiber)
        __tsan_destroy_fiber(m_tsan_fiber);
#endif
    if (m_stack)
        release_stack(m_stack);
}

Fiber* Fiber::current() {
    return t_current;
}

size_t Fiber::pooled_stacks() {
    return t_pool.free.size();
}

void Fiber::resume() {
    m_caller_fiber = t_current;
    m_caller_floor = current_stack_floor();
    t_current = this;
    set_current_stack_floor(m_stack->floor);
#if defined(TEVO_FIBER_ASAN)
    __sanitizer_start_switch_fiber(&m_caller_fake_stack, m_stack->low, m_stack->size);
#endif
#if defined(TEVO_FIBER_TSAN)
    if (!m_tsan_fiber)
        m_tsan_fiber = __tsan_create_fiber(0);
    m_tsan_caller = __tsan_get_current_fiber();
    __tsan_switch_to_fiber(m_tsan_fiber, 0);
#endif
    tevo_fiber_switch(&m_caller_sp, m_sp);
#if defined(TEVO_FIBER_ASAN)
    __sanitizer_finish_switch_fiber(m_caller_fake_stack, nullptr, nullptr);
#endif
    t_current = m_caller_fiber;
    set_current_stack_floor(m_caller_floor);
}

void Fiber::suspend() {
#if defined(TEVO_FIBER_ASAN)
    __sanitizer_start_switch_fiber(&m_fake_stack, m_caller_bottom, m_caller_size);
#endif
#if defined(TEVO_FIBER_TSAN)
    __tsan_switch_to_fiber(m_tsan_caller, 0);
#endif
    tevo_fiber_switch(&m_sp, m_caller_sp);
#if defined(TEVO_FIBER_ASAN)
    __sanitizer_finish_switch_fiber(m_fake_stack, &m_caller_bottom, &m_caller_size);
#endif
}

void Fiber::arrive() {
#if defined(TEVO_FIBER_ASAN)
    __sanitizer_finish_switch_fiber(m_fake_stack, &m_caller_bottom, &m_caller_size);
#endif
}

void Fiber::leave_for_good() {
    m_finished = true;
#if defined(TEVO_FIBER_ASAN)
    // No fake stack to keep: the sanitizer drops this fiber's.
    __sanitizer_start_switch_fiber(nullptr, m_caller_bottom, m_caller_size);
#endif
#if defined(TEVO_FIBER_TSAN)
    __tsan_switch_to_fiber(m_tsan_caller, 0);
#endif
    void* unused;
    tevo_fiber_switch(&unused, m_caller_sp);
    __builtin_unreachable();
}

void fiber_main(Fiber* fiber) {
    fiber->arrive();
    fiber->m_entry(fiber->m_argument);
    fiber->leave_for_good();
}

} // namespace tevo::tasks

extern "C" void tevo_fiber_main(tevo::tasks::Fiber* fiber) {
    tevo::tasks::fiber_main(fiber);
}
