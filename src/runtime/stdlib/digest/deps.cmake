# std/digest, std/secure, std/net/smtp and the TLS options of std/net/http:
# OpenSSL 3, bound at the first call that needs it rather than with the
# program (runtime/platform/openssl_library.cpp): linked in, its tables
# were most of the start-up of every script. Only its headers are needed
# to build.
find_package(OpenSSL 3.0 REQUIRED)
target_include_directories(${TEVO_MODULE_TARGET} PUBLIC ${OPENSSL_INCLUDE_DIR})
target_link_libraries(${TEVO_MODULE_TARGET} PUBLIC ${CMAKE_DL_LIBS})
