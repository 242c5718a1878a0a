# std/clib calls C functions through libffi (its shim, clib_ffi.c, is the
# one user), and loads libraries with the dynamic loader of glibc.
pkg_check_modules(FFI REQUIRED IMPORTED_TARGET libffi)
if(TEVO_STATIC_LIBS)
    # Linked in, the small library costs a script's start-up nothing.
    find_library(FFI_STATIC_LIBRARY NAMES libffi_pic.a libffi.a REQUIRED HINTS ${FFI_LIBRARY_DIRS})
    target_include_directories(${TEVO_MODULE_TARGET} PUBLIC ${FFI_INCLUDE_DIRS})
    target_link_libraries(${TEVO_MODULE_TARGET} PUBLIC ${FFI_STATIC_LIBRARY} ${CMAKE_DL_LIBS})
else()
    target_link_libraries(${TEVO_MODULE_TARGET} PUBLIC PkgConfig::FFI ${CMAKE_DL_LIBS})
endif()
