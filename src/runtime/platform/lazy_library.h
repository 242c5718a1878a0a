#pragma once

// A C library bound at its first use rather than with the program.
//
// A large library linked into the program makes every start pay for its
// tables: the loader relocates, and so faults in, every page of them before
// a script's first line runs, whether the script uses the library or not.
// A lazily bound library is opened with dlopen when it is first needed.
//
// Its callers stay written against the library's own headers. For each
// function the program calls, TEVO_LAZY_FUNCTION defines a stub under the
// function's name that jumps through a slot, and binding the library fills
// every slot from dlsym. A stub reached before its library is bound binds
// it first, keeping the call's argument registers, so no path can call
// into an unbound library; if binding fails there the program stops with
// the reason. The modules bind at the calls that first need a library, so
// that a missing library is an error that the script sees, there.
//
// A library's .cpp file lists its functions (TEVO_LIBFOO_FUNCTIONS) and,
// at namespace scope, defines their stubs:
//   TEVO_LAZY_RESOLVER(libfoo)
//   #define TEVO_LIBFOO_FUNCTION(name) TEVO_LAZY_FUNCTION(libfoo, name)
//   TEVO_LIBFOO_FUNCTIONS(TEVO_LIBFOO_FUNCTION)
// It binds the library once per process, from any thread, in a static
//   bind_lazy_library("libfoo.so.1", [](void* library, std::string& missing) {
//       TEVO_LIBFOO_FUNCTIONS(TEVO_LAZY_BIND_FUNCTION)
//   })
// and defines `extern "C" void tevo_lazy_bind_libfoo()`, which binds it
// or stops (bind_or_stop).

#include "common/result.h"

#include <string>

namespace tevo::platform {

// Opens `soname` and has `bind_functions` fill the slots of its functions;
// the reason it cannot be had, or empty once every slot is filled.
std::string bind_lazy_library(const char* soname,
                              void (*bind_functions)(void* library, std::string& missing));

// Fills `slot` with the function `name` of the library, or names it in an
// empty `missing`.
void bind_lazy_function(void* library, const char* name, void*& slot, std::string& missing);

// Nothing once the library is bound (`error` is empty), else a runtime
// error with the reason: what a module's call that needs it answers.
Result<void> require_bound(const std::string& error);

// Stops the program with `error` unless it is empty: what a stub does when
// its library cannot be bound.
void bind_or_stop(const std::string& error);

} // namespace tevo::platform

// x86-64 System V: a call's arguments travel in rdi, rsi, rdx, rcx, r8, r9
// and xmm0-7, with al counting the vector registers of a variadic call;
// r11 holds the stub's slot. 8 pushes and 136 bytes keep the stack 16-byte
// aligned at the call.
#define TEVO_LAZY_SAVE_ARGUMENTS                                                                   \
    "    push %rdi\n    push %rsi\n    push %rdx\n    push %rcx\n"                                 \
    "    push %r8\n    push %r9\n    push %rax\n    push %r11\n"                                   \
    "    sub $136, %rsp\n"                                                                         \
    "    movdqu %xmm0, 0(%rsp)\n    movdqu %xmm1, 16(%rsp)\n"                                      \
    "    movdqu %xmm2, 32(%rsp)\n    movdqu %xmm3, 48(%rsp)\n"                                     \
    "    movdqu %xmm4, 64(%rsp)\n    movdqu %xmm5, 80(%rsp)\n"                                     \
    "    movdqu %xmm6, 96(%rsp)\n    movdqu %xmm7, 112(%rsp)\n"
#define TEVO_LAZY_RESTORE_ARGUMENTS                                                                \
    "    movdqu 0(%rsp), %xmm0\n    movdqu 16(%rsp), %xmm1\n"                                      \
    "    movdqu 32(%rsp), %xmm2\n    movdqu 48(%rsp), %xmm3\n"                                     \
    "    movdqu 64(%rsp), %xmm4\n    movdqu 80(%rsp), %xmm5\n"                                     \
    "    movdqu 96(%rsp), %xmm6\n    movdqu 112(%rsp), %xmm7\n"                                    \
    "    add $136, %rsp\n"                                                                         \
    "    pop %r11\n    pop %rax\n    pop %r9\n    pop %r8\n"                                       \
    "    pop %rcx\n    pop %rdx\n    pop %rsi\n    pop %rdi\n"

// Where a stub of `library` goes while its slot is empty: binds the
// library, then makes the call the stub was asked for.
#define TEVO_LAZY_RESOLVER(library)                                                                \
    extern "C" [[gnu::visibility("hidden")]] void tevo_lazy_bind_##library();                      \
    asm(".pushsection .text\n"                                                                     \
        ".globl tevo_lazy_resolve_" #library "\n"                                                  \
        ".hidden tevo_lazy_resolve_" #library "\n"                                                 \
        ".type tevo_lazy_resolve_" #library ", @function\n"                                        \
        "tevo_lazy_resolve_" #library ":\n" TEVO_LAZY_SAVE_ARGUMENTS                               \
        "    call tevo_lazy_bind_" #library "\n" TEVO_LAZY_RESTORE_ARGUMENTS "    jmp *(%r11)\n"   \
        ".size tevo_lazy_resolve_" #library ", . - tevo_lazy_resolve_" #library "\n"               \
        ".popsection\n");

// The function `name` of `library`: its slot and its stub. Both are hidden,
// so that the library's own calls never land on the stub.
#define TEVO_LAZY_FUNCTION(library, name)                                                          \
    extern "C" {                                                                                   \
    [[gnu::visibility("hidden")]] void* tevo_lazy_slot_##name = nullptr;                           \
    }                                                                                              \
    asm(".pushsection .text\n"                                                                     \
        ".globl " #name "\n"                                                                       \
        ".hidden " #name "\n"                                                                      \
        ".type " #name ", @function\n"                                                             \
        ".p2align 4\n" #name ":\n"                                                                 \
        "    lea tevo_lazy_slot_" #name "(%rip), %r11\n"                                           \
        "    cmpq $0, (%r11)\n"                                                                    \
        "    je tevo_lazy_resolve_" #library "\n"                                                  \
        "    jmp *(%r11)\n"                                                                        \
        ".size " #name ", . - " #name "\n"                                                         \
        ".popsection\n");

// A statement that fills the slot of `name` from `library`, naming it in
// `missing` when the library lacks it.
#define TEVO_LAZY_BIND_FUNCTION(name)                                                              \
    ::tevo::platform::bind_lazy_function(library, #name, tevo_lazy_slot_##name, missing);
