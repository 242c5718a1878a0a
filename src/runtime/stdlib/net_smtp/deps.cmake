# std/net/smtp: OpenSSL for TLS. Release builds link it statically, so
# that scripts that send no mail start no slower.
pkg_check_modules(OPENSSL REQUIRED IMPORTED_TARGET openssl)
if(TEVO_STATIC_LIBS)
    # By file name: CMake would merge repeated -Wl,-Bstatic switches away.
    target_link_libraries(tevo_runtime PUBLIC -l:libssl.a -l:libcrypto.a)
else()
    target_link_libraries(tevo_runtime PUBLIC PkgConfig::OPENSSL)
endif()
