# std/net/dns: libidn2, and the system resolver library that comes with
# glibc. Release builds link both statically, so that scripts that never
# look up a name start no slower.
pkg_check_modules(IDN2 REQUIRED IMPORTED_TARGET libidn2)
if(TEVO_STATIC_LIBS)
    # By file name: CMake would merge repeated -Wl,-Bstatic switches away.
    target_link_libraries(${TEVO_MODULE_TARGET} PUBLIC -l:libidn2.a -l:libunistring.a -l:libresolv.a)
else()
    target_link_libraries(${TEVO_MODULE_TARGET} PUBLIC PkgConfig::IDN2 resolv)
endif()
