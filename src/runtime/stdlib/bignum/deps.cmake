# GMP, linked in whole for release builds so that a script's start does
# not pay for loading it.
if(TEVO_STATIC_LIBS)
    find_library(TEVO_GMP_STATIC NAMES libgmp.a REQUIRED)
    target_link_libraries(${TEVO_MODULE_TARGET} PUBLIC ${TEVO_GMP_STATIC})
else()
    pkg_check_modules(GMP REQUIRED IMPORTED_TARGET gmp)
    target_link_libraries(${TEVO_MODULE_TARGET} PUBLIC PkgConfig::GMP)
endif()
