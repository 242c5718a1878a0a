# std/net/http: libcurl (its OpenSSL flavour), loaded at the first request
# rather than with the program (curl_library.cpp): it brings HTTP/2, IDN,
# Kerberos and more with it, which a script that sends nothing should not
# pay for at start-up. Only its headers are needed to build.
pkg_check_modules(LIBCURL REQUIRED libcurl)
target_include_directories(${TEVO_MODULE_TARGET} PRIVATE ${LIBCURL_INCLUDE_DIRS})
target_link_libraries(${TEVO_MODULE_TARGET} PUBLIC dl)
