# std/net/dns: libidn2, and the system resolver library that comes with
# glibc. Release builds link both statically, so that scripts that never
# look up a name start no slower.
pkg_check_modules(IDN2 REQUIRED IMPORTED_TARGET libidn2)
if(TEVO_STATIC_LIBS)
    target_link_libraries(tevo_runtime PUBLIC -Wl,-Bstatic idn2 unistring resolv -Wl,-Bdynamic)
else()
    target_link_libraries(tevo_runtime PUBLIC PkgConfig::IDN2 resolv)
endif()
