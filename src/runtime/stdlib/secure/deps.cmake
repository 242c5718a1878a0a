# std/secure: OpenSSL (see std/digest's deps.cmake) and libargon2 for
# Argon2id. Release builds link libargon2 statically.
pkg_check_modules(ARGON2 REQUIRED IMPORTED_TARGET libargon2)
if(TEVO_STATIC_LIBS)
    target_link_libraries(${TEVO_MODULE_TARGET} PUBLIC -l:libargon2.a)
else()
    target_link_libraries(${TEVO_MODULE_TARGET} PUBLIC PkgConfig::ARGON2)
endif()
# GMP writes an OID arc too large for 64 bits; linked as std/bignum links it.
include(${CMAKE_CURRENT_LIST_DIR}/../bignum/deps.cmake)
