# std/digest and std/secure: libcrypto of OpenSSL 3.0. Release builds link
# it statically, so that scripts that never hash start no slower.
if(TEVO_STATIC_LIBS)
    set(OPENSSL_USE_STATIC_LIBS TRUE)
endif()
find_package(OpenSSL 3.0 REQUIRED)
target_link_libraries(tevo_runtime PUBLIC OpenSSL::Crypto)
