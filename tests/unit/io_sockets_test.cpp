// What std/io/socks does where one script cannot show it: a new run of the
// same runtime closes every socket of the run before and counts ids from 1
// again, even for socket objects a module kept; and the check that keeps
// reads from cutting a UTF-8 character in two.

#include "runtime/runtime_inner.h"
#include "runtime/stdlib/io/socket_streams.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>

namespace tevo {
namespace {

namespace fs = std::filesystem;

class Scratch {
public:
    Scratch() {
        char pattern[] = "/tmp/io-sockets-XXXXXX";
        m_path = mkdtemp(pattern);
    }
    ~Scratch() { fs::remove_all(m_path); }
    std::string at(std::string_view name) const { return m_path + "/" + std::string(name); }
    const std::string& path() const { return m_path; }

private:
    std::string m_path;
};

std::string run(Runtime& runtime, const std::string& source) {
    Result<ExecutionOutput> output =
        runtime.run_script_source_with_args_and_source_file_inner(source, {}, std::string("t.tvx"));
    if (output.is_error())
        return "!" + output.error().display();
    return output.value().stdout_text;
}

TEST(IoSockets, ANewRunClosesTheSocketsOfTheRunBefore) {
    Scratch scratch;
    // A module's variables outlive the run, and so do the objects in them.
    std::ofstream(scratch.at("keep.tvm")) << "const kept := [];\n";
    Runtime runtime = Runtime::with_policy({scratch.path()}, RuntimePolicy{});
    runtime.set_echo_output(false);
    std::string imports = "from keep import kept; from std/io/socks import *;\n";
    std::string unix_path = scratch.at("server.sock");

    std::string first =
        run(runtime, imports + "kept.push(listen_tcp()); kept.push(listen_unix(\"" + unix_path +
                         "\")); say kept[0].id, \" \", kept[1].id; say kept[0].port;");
    ASSERT_EQ(first.substr(0, first.find('\n')), "tcp-server-1 unix-server-2") << first;
    std::string old_port = first.substr(first.find('\n') + 1);
    old_port.pop_back();
    EXPECT_TRUE(fs::exists(unix_path));

    std::string second =
        run(runtime, imports +
                         "let fresh := listen_tcp(); say [fresh.id, kept[0].is_open(), "
                         "kept[0].close(), kept[1].is_open(), fresh.is_open(), typeof "
                         "connect_tcp(\"127.0.0.1\", " +
                         old_port + ")];");
    EXPECT_EQ(second, "[tcp-server-1, false, false, false, true, Null]\n");
    EXPECT_FALSE(fs::exists(unix_path));
}

TEST(IoSockets, IncompleteCharacterAtTheEnd) {
    struct Case {
        std::string_view bytes;
        size_t held_back;
    };
    const Case cases[] = {
        {"", 0},
        {"abc", 0},
        {"a\xC3", 1},            // the lead of a two-byte character
        {"a\xC3\xA9", 0},        // complete
        {"\xE2\x82", 2},         // two of three
        {"\xF0\x9F\x98", 3},     // three of four
        {"\xF0\x9F\x98\x80", 0}, // complete
        {"\xE0\x80", 0},         // no character starts so: replaced now
        {"\xED\xA0", 0},         // a surrogate: never completed
        {"\xF4\x90", 0},         // beyond U+10FFFF
        {"\xC0", 0},             // an overlong lead
        {"\x80\x80\x80", 0},     // continuation bytes alone
        {"\xC3\xA9\xE2", 1},     // a complete one, then a lead
    };
    for (const Case& c : cases)
        EXPECT_EQ(stdlib::io::incomplete_utf8_tail(c.bytes), c.held_back)
            << testing::PrintToString(c.bytes);
}

} // namespace
} // namespace tevo
