/*
 * Turns type codes into libffi type descriptors, points libffi at the values inside the caller's
 * cells, and makes the call. Every check comes before the call, so an error text means that the
 * function did not run and `result` was not touched.
 */
#include "runtime/stdlib/clib/clib_ffi.h"

#include <ffi.h>
#include <stdlib.h>

static ffi_type* ffi_type_of(uint32_t code) {
    switch (code) {
    case TEVO_FFI_VOID: return &ffi_type_void;
    case TEVO_FFI_UINT8: return &ffi_type_uint8;
    case TEVO_FFI_SINT64: return &ffi_type_sint64;
    case TEVO_FFI_UINT64: return &ffi_type_uint64;
    case TEVO_FFI_DOUBLE: return &ffi_type_double;
    case TEVO_FFI_POINTER: return &ffi_type_pointer;
    default: return NULL;
    }
}

const char* tevo_ffi_call(void* function, uint32_t return_code, const uint32_t* parameter_codes,
                          const FfiCell* cells, size_t count, FfiCell* result) {
    ffi_type* return_type = ffi_type_of(return_code);
    if (!function)
        return "C function pointer is null";
    if (!return_type)
        return "unsupported C return type";

    /* calloc of zero entries may return NULL, which would pass for a failed allocation. */
    size_t entries = count > 0 ? count : 1;
    ffi_type** types = calloc(entries, sizeof *types);
    void** values = calloc(entries, sizeof *values);
    const char* failure = NULL;
    if (!types || !values) {
        failure = "could not allocate libffi call frame";
        goto done;
    }
    for (size_t i = 0; i < count; ++i) {
        /* Void has a libffi type, valid as a result only, so it is ruled out here by hand. */
        types[i] = parameter_codes[i] == TEVO_FFI_VOID ? NULL : ffi_type_of(parameter_codes[i]);
        if (!types[i]) {
            failure = "unsupported C parameter type";
            goto done;
        }
        /* No copy is made: the cells must stay in place until the call returns. */
        values[i] = (void*)&cells[i].value;
    }

    ffi_cif cif;
    if (ffi_prep_cif(&cif, FFI_DEFAULT_ABI, (unsigned)count, return_type, types) != FFI_OK) {
        failure = "ffi_prep_cif failed";
        goto done;
    }
    result->code = return_code;
    /* Clears all 8 bytes, so a void call leaves zero. */
    result->value.u64 = 0;
    /* libffi widens an integer result narrower than a register to the
     * full 8 bytes, so the value field takes every result type. */
    ffi_call(&cif, FFI_FN(function), &result->value, values);

/* Reached with either array possibly NULL, which free accepts. */
done:
    free(types);
    free(values);
    return failure;
}
