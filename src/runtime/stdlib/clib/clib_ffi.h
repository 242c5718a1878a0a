#pragma once

/* The one call of a C function through libffi, from type codes and
 * 16-byte cells: the only code that uses libffi. It knows nothing of
 * script values; std/clib fills the cells and reads the result. Written
 * in C so that the layout is the one C code sees. */

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* The C type of a parameter or result. */
enum {
    TEVO_FFI_VOID = 0, /* results only */
    TEVO_FFI_UINT8 = 1,
    TEVO_FFI_SINT64 = 2,
    TEVO_FFI_UINT64 = 3,
    TEVO_FFI_DOUBLE = 4,
    TEVO_FFI_POINTER = 5,
};

/* One argument or the result: a type code and 8 bytes of value (uint8 in
 * the first byte, the integers, the binary64 number or the address, in
 * the machine's byte order). */
typedef struct FfiCell {
    uint32_t code;
    uint32_t padding;
    union {
        uint8_t u8;
        int64_t s64;
        uint64_t u64;
        double f64;
        void* pointer;
    } value;
} FfiCell;

/* Calls `function` with `count` arguments whose types are
 * `parameter_codes` and values the value fields of `cells`, leaving the
 * result in `result` (its code set to `return_code`; 0 for void). Gives
 * NULL, or one of its constant error texts without calling anything. */
const char* tevo_ffi_call(void* function, uint32_t return_code, const uint32_t* parameter_codes,
                          const FfiCell* cells, size_t count, FfiCell* result)
    __attribute__((visibility("hidden")));

#ifdef __cplusplus
}
static_assert(sizeof(FfiCell) == 16 && offsetof(FfiCell, value) == 8);
#endif
