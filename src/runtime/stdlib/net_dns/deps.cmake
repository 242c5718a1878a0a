# std/net/dns: the system resolver library (part of glibc) and libidn2.
pkg_check_modules(IDN2 REQUIRED IMPORTED_TARGET libidn2)
if(TEVO_STATIC_LIBS)
    # Static, so that a script that never imports the module starts no slower.
    target_link_libraries(tevo_runtime PUBLIC -Wl,-Bstatic idn2 unistring -Wl,-Bdynamic resolv)
else()
    target_link_libraries(tevo_runtime PUBLIC PkgConfig::IDN2 resolv)
endif()
