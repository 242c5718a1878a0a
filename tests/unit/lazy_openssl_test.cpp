// OpenSSL's functions are stubs that bind the library at their first call
// (runtime/platform/lazy_library.h). The modules bind it before they call
// any, so scripts never reach a stub first; these calls do, and the stub
// must bind the library and hand on every argument, in registers and on
// the stack, and the result. ctest runs each test in a process of its own.

#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/sha.h>
#include <string>

namespace {

std::string hex(const unsigned char* bytes, size_t size) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string out;
    for (size_t i = 0; i < size; ++i) {
        out += kDigits[bytes[i] >> 4];
        out += kDigits[bytes[i] & 0xF];
    }
    return out;
}

TEST(LazyOpenssl, AFirstCallWithArgumentsOnTheStack) {
    // The first example of RFC 7914: ten arguments, four of them on the stack.
    unsigned char key[64];
    const unsigned char salt[] = "";
    ASSERT_EQ(EVP_PBE_scrypt("", 0, salt, 0, 16, 1, 1, 0, key, sizeof key), 1);
    EXPECT_EQ(hex(key, sizeof key),
              "77d6576238657b203b19ca42c18a0497f16b4844e3074ae8dfdffa3fede2144"
              "2fcd0069ded0948f8326a753a0fc81f17e8d3e0fb2e0d3628cf35e20c38d18906");
}

TEST(LazyOpenssl, AFirstCallGivesItsResult) {
    unsigned char digest[SHA256_DIGEST_LENGTH];
    const unsigned char text[] = "abc";
    EXPECT_EQ(SHA256(text, 3, digest), digest);
    EXPECT_EQ(hex(digest, sizeof digest),
              "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

} // namespace
