// peers: dns
//
// std/net/dns against the DNS peer (tests/peers/dns.py, its zone in
// tests/fixtures/dns/zone.txt) on 127.0.0.1: each record type as its Dict,
// aliases, TXT over UDP and TCP, internationalised names, reverse lookups,
// the empty answers and the failures; then the resolver configuration and
// its fallback, which need no server.

#include "runtime/embedding/testing.h"
#include "runtime/stdlib/net_dns/dns_operations.h"
#include "runtime/stdlib/net_dns/resolver_config.h"
#include "runtime/value/records.h"

#include <charconv>
#include <chrono>
#include <cstdlib>
#include <fmt/format.h>
#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <unistd.h>

namespace tevo::stdlib::net_dns {
namespace {

namespace fs = std::filesystem;

// The address fields the peer wrote for this run.
struct Peer {
    // Keys and values exactly as they stood around the first equals sign of each line.
    std::map<std::string, std::string> fields;

    // A missing key reads as empty text, so callers need no separate test for presence; SetUp
    // relies on this for "absent".
    std::string text(const std::string& key) const {
        auto found = fields.find(key);
        return found == fields.end() ? std::string() : found->second;
    }
    // One of its ports: "port", "silent_port", ...
    uint16_t port(const std::string& key) const {
        // from_chars leaves the value alone when it fails, so a missing key, text without leading
        // digits or a number above 65535 all give port 0.
        uint16_t value = 0;
        std::string digits = text(key);
        std::from_chars(digits.data(), digits.data() + digits.size(), value);
        return value;
    }
};

// Nothing when the test runs outside ctest, which starts the peer.
std::optional<Peer> dns_peer() {
    // The variable names a directory, and the peer's fields are read from peers/dns.txt beneath
    // it.
    const char* root = std::getenv("TEVO_PEERS");
    if (!root)
        return std::nullopt;
    Peer peer;
    std::ifstream in(fs::path(root) / "peers" / "dns.txt");
    // Only the first equals sign splits a line, so a value may contain more of them; lines without
    // one are passed over. A file that cannot be opened gives a peer with no fields, not an empty
    // optional, so the tests are not skipped for it.
    for (std::string line; std::getline(in, line);)
        if (size_t equals = line.find('='); equals != std::string::npos)
            peer.fields[line.substr(0, equals)] = line.substr(equals + 1);
    return peer;
}

// Points the resolver at the peer and gives the tests short ways to look names up. Each test gets
// a new fixture object, so changes one test makes to m_config do not reach the next.
class DnsPeer : public ::testing::Test {
protected:
    // GTEST_SKIP returns from here, and the test body then does not run, so a test may count on
    // m_peer and m_config being filled.
    void SetUp() override {
        std::optional<Peer> peer = dns_peer();
        if (!peer)
            GTEST_SKIP() << "the DNS peer runs under ctest only (TEVO_PEERS is not set)";
        // When this field has text, that text is itself the reason shown for skipping.
        if (!peer->text("absent").empty())
            GTEST_SKIP() << peer->text("absent");
        m_peer = *peer;
        // The peer is the only server, so no lookup here depends on the resolver settings of the
        // machine.
        m_config.servers = {{m_peer.text("host"), m_peer.port("port")}};
        m_config.timeout_seconds = 2;
        m_config.attempts = 2;
    }

    // The result's text form, or "!" and the error's message.
    static std::string outcome(Result<Value> result) {
        // This takes message() and not display(), so expected failures begin with "!DNSException:
        // " and carry no further prefix. The mark keeps an error apart from a value that renders
        // to the same text.
        if (result.is_error())
            return "!" + result.error().message();
        return result.value().render();
    }
    // The configuration is read at each call, so a test can change m_config between two lookups.
    std::string lookup(std::string_view name, RecordType type) {
        return outcome(lookup_records(m_config, name, type));
    }

    Peer m_peer;
    ResolverConfig m_config;
};

// Compares the whole rendered list, which fixes the keys, their values and the order of the
// records at once. The keys are rendered in alphabetical order, and a null ttl shows as nothing
// after its colon.
TEST_F(DnsPeer, EveryRecordTypeGivesItsDictKeys) {
    struct Case {
        std::string_view name;
        RecordType type;
        std::string_view expected;
    };
    const Case cases[] = {
        {"a.test", RecordType::A,
         "[{address: 192.0.2.1, name: a.test, ttl: , type: A, value: 192.0.2.1}, "
         "{address: 192.0.2.2, name: a.test, ttl: , type: A, value: 192.0.2.2}]"},
        // RFC 5952, with the dotted form only for the mapped range.
        {"v6.test", RecordType::AAAA,
         "[{address: 2001:db8::1, name: v6.test, ttl: , type: AAAA, value: 2001:db8::1}, "
         "{address: 2001:db8::1:0:0:1, name: v6.test, ttl: , type: AAAA, value: "
         "2001:db8::1:0:0:1}, "
         "{address: ::ffff:192.0.2.7, name: v6.test, ttl: , type: AAAA, value: ::ffff:192.0.2.7}, "
         "{address: ::1:2, name: v6.test, ttl: , type: AAAA, value: ::1:2}, "
         "{address: 2001:db8:0:1:1:1:1:1, name: v6.test, ttl: , type: AAAA, value: "
         "2001:db8:0:1:1:1:1:1}]"},
        {"alias.test", RecordType::CNAME,
         "[{name: alias.test, target: a.test., ttl: , type: CNAME, value: a.test.}]"},
        {"test", RecordType::NS,
         "[{name: test, target: ns1.test., ttl: , type: NS, value: ns1.test.}]"},
        {"1.2.0.192.in-addr.arpa", RecordType::PTR,
         "[{name: 1.2.0.192.in-addr.arpa, target: a.test., ttl: , type: PTR, value: a.test.}]"},
        {"mail.test", RecordType::MX,
         "[{exchange: mx1.test., name: mail.test, preference: 10, ttl: , type: MX, value: "
         "mx1.test.}, "
         "{exchange: mx2.test., name: mail.test, preference: 20, ttl: , type: MX, value: "
         "mx2.test.}]"},
        {"_sip._tcp.test", RecordType::SRV,
         "[{name: _sip._tcp.test, port: 5060, priority: 5, target: sip.test., ttl: , type: SRV, "
         "value: sip.test., "
         "weight: 10}]"},
        {"txt.test", RecordType::TXT,
         "[{name: txt.test, strings: [hello , world], text: hello world, ttl: , type: TXT, value: "
         "hello world}]"},
        {"badutf8.test", RecordType::TXT,
         "[{name: badutf8.test, strings: [ok, bad\uFFFD\uFFFDend], text: okbad\uFFFD\uFFFDend, "
         "ttl: , type: TXT, "
         "value: okbad\uFFFD\uFFFDend}]"},
        // The answer names the alias's target; the record keeps the
        // script's name and only the records of the asked type.
        {"alias.test", RecordType::A,
         "[{address: 192.0.2.1, name: alias.test, ttl: , type: A, value: 192.0.2.1}, "
         "{address: 192.0.2.2, name: alias.test, ttl: , type: A, value: 192.0.2.2}]"},
        // Asked in its A-label form; the name stays as written.
        {"bücher.test", RecordType::A,
         "[{address: 192.0.2.9, name: bücher.test, ttl: , type: A, value: 192.0.2.9}]"},
        {"idn.test", RecordType::CNAME,
         "[{name: idn.test, target: bücher.test., ttl: , type: CNAME, value: bücher.test.}]"},
        {"badidn.test", RecordType::CNAME,
         "[{name: badidn.test, target: xn--bcher-kva-.test., ttl: , type: CNAME, value: "
         "xn--bcher-kva-.test.}]"},
        // A name without the trailing dot is queried as given, with one
        // the same.
        {"a.test.", RecordType::A,
         "[{address: 192.0.2.1, name: a.test., ttl: , type: A, value: 192.0.2.1}, "
         "{address: 192.0.2.2, name: a.test., ttl: , type: A, value: 192.0.2.2}]"},
        {"nx.test", RecordType::A, "[]"},
        {"a.test", RecordType::TXT, "[]"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(lookup(c.name, c.type), c.expected) << c.name << " " << record_type_name(c.type);
}

// In rendered text a null and an empty string look alike, so this reads the Dict entries
// themselves to tell that ttl is really null.
TEST_F(DnsPeer, EveryRecordHasItsTypeAndNullTtl) {
    for (RecordType type : {RecordType::A, RecordType::TXT, RecordType::MX}) {
        Result<Value> result =
            lookup_records(m_config, type == RecordType::A ? "a.test" : "mail.test", type);
        ASSERT_FALSE(result.is_error());
        // Array items are cells around the Dicts, so cell_content has to unwrap each one before
        // its entries can be read.
        for (const Value& record : array_items(result.value())) {
            const auto& entries = dict_buffer(cell_content(record)).entries;
            EXPECT_TRUE(entries.at("ttl").is_null());
            EXPECT_EQ(entries.at("type").text(), record_type_name(type));
        }
    }
}

// The twelve strings of 68 bytes come to 816 bytes, more than the 512 a plain UDP reply may hold,
// so the whole answer arrives only if the lookup turns to TCP.
TEST_F(DnsPeer, TxtTooBigForUdpComesOverTcp) {
    Result<Value> result = lookup_records(m_config, "big.test", RecordType::TXT);
    ASSERT_FALSE(result.is_error()) << result.error().message();
    // The size is asserted before the first item is indexed below.
    ASSERT_EQ(array_items(result.value()).size(), 1u);
    const auto& record = dict_buffer(cell_content(array_items(result.value())[0])).entries;
    const auto& strings = array_items(cell_content(record.at("strings")));
    ASSERT_EQ(strings.size(), 12u);
    // The last string is still the one numbered 11, so the order of the strings survives.
    EXPECT_EQ(strings[11].text().substr(0, 8), "chunk11-");
    // The text is the strings joined with nothing between them: 12 times 68 is 816 bytes.
    EXPECT_EQ(record.at("text").text().size(), 12u * 68);
}

TEST_F(DnsPeer, ReverseLookupsOfBothFamilies) {
    EXPECT_EQ(outcome(reverse_names(m_config, "192.0.2.1")), "[a.test.]");
    EXPECT_EQ(outcome(reverse_names(m_config, "2001:db8::1")), "[v6.test.]");
    EXPECT_EQ(outcome(reverse_names(m_config, "192.0.2.99")), "[]");
    EXPECT_EQ(outcome(reverse_names(m_config, "192.0.2")),
              "!DNSException: invalid IP address '192.0.2'");
}

TEST_F(DnsPeer, FailuresOtherThanNoDataAreErrors) {
    // A server failure must not look like the empty list that nx.test gives, or a script would
    // take an outage for a name without records.
    EXPECT_EQ(lookup("servfail.test", RecordType::A), "!DNSException: Host name lookup failure");

    // A server that never answers, asked once with a one-second time-out.
    m_config.servers = {{m_peer.text("host"), m_peer.port("silent_port")}};
    // One attempt of one second keeps the wait on the silent server short; the fixture's two
    // attempts of two seconds would make it longer.
    m_config.timeout_seconds = 1;
    m_config.attempts = 1;
    EXPECT_EQ(lookup("a.test", RecordType::A), "!DNSException: Host name lookup failure");

    // An IPv6 server where nothing listens: still an error, not "no data".
    m_config.servers = {{"::1", m_peer.port("silent_port")}};
    std::string text = lookup("a.test", RecordType::A);
    // Finding the prefix at position 0 means the text starts with it. Only the prefix is fixed, so
    // the wording of the connection failure may vary.
    EXPECT_EQ(text.rfind("!DNSException: ", 0), 0u) << text;
    // The empty list is kept for errors that this rule accepts, so the text of a refused
    // connection must not match it.
    EXPECT_FALSE(is_no_data_error(text)) << text;

    // The servers still point where nothing listens, yet the error is about the name: it is
    // converted to its ASCII form, and refused, before any query is sent.
    EXPECT_EQ(lookup("☃.test", RecordType::A),
              "!DNSException: invalid name '☃.test': string contains a disallowed character");
}

// A decoy claiming 203.0.113.66 comes before the server's answer, or
// alone: a reply with another id, and a query (QR clear) sent back.
TEST_F(DnsPeer, OnlyTheReplyToTheQueryIsBelieved) {
    // A single attempt makes the time measured below that of one time-out, with no retry added.
    m_config.timeout_seconds = 1;
    m_config.attempts = 1;
    for (std::string kind : {"forged_id", "qr_clear"}) {
        // The peer's field names are put together from the kind: forged_id_port sends the decoy
        // and then the real answer, forged_id_only_port the decoy alone.
        m_config.servers = {{m_peer.text("host"), m_peer.port(kind + "_port")}};
        EXPECT_EQ(lookup("a.test", RecordType::A),
                  "[{address: 192.0.2.1, name: a.test, ttl: , type: A, value: 192.0.2.1}, "
                  "{address: 192.0.2.2, name: a.test, ttl: , type: A, value: 192.0.2.2}]")
            << kind;
        // The decoy alone: the query waits out its time as for a silent server.
        m_config.servers = {{m_peer.text("host"), m_peer.port(kind + "_only_port")}};
        // A steady clock does not jump when the system time is set, so the difference is a true
        // waiting time.
        auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(lookup("a.test", RecordType::A), "!DNSException: Host name lookup failure")
            << kind;
        // A decoy taken as a failed reply would end the lookup at once. The bound sits a little
        // under the one-second time-out to leave room for timer rounding.
        EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(900)) << kind;
    }
}

TEST_F(DnsPeer, SearchListAndNdots) {
    // The first suffix leads nowhere, so a lookup succeeds only if the search goes on to the
    // second one.
    m_config.search = {"nowhere.test", "test"};
    // No candidate for this name has an MX record, and running through the whole list still ends
    // as an empty list, not an error.
    EXPECT_EQ(lookup("a", RecordType::MX), "[]");
    // The name has no dot, so the suffixes are tried: mail.nowhere.test gives nothing and
    // mail.test answers. The first 31 characters are enough to see the first exchange.
    EXPECT_EQ(lookup("mail", RecordType::MX).substr(0, 31), "[{exchange: mx1.test., name: ma");
    // With ndots above the name's dots the search list comes first; the
    // name itself is still tried last.
    m_config.ndots = 3;
    // One dot is fewer than three, so v6.test.nowhere.test and v6.test.test are asked before
    // v6.test itself, which answers.
    EXPECT_EQ(lookup("v6.test", RecordType::AAAA).substr(0, 25), "[{address: 2001:db8::1, n");
}

TEST_F(DnsPeer, HostsFileAnswersAddressLookupsFirst) {
    // The process id in the name keeps test runs going on at the same time from writing to one
    // file.
    fs::path hosts = fs::temp_directory_path() / fmt::format("tevo-dns-hosts-{}", getpid());
    // The stream is a temporary that is destroyed at the end of this statement, which flushes and
    // closes the file before the first lookup reads it.
    std::ofstream(hosts) << "# a comment line\n"
                            "192.0.2.50 hosted.test other.test  # trailing comment\n"
                            "2001:db8::50\tHOSTED.test.\n"
                            "192.0.2.60 a.test\n"
                            "192.0.2.50 hosted.test\n"
                            "not-an-address hosted.test\n";
    m_config.hosts_file = hosts;
    // The file gives this address twice and also has a line whose address does not parse; the
    // answer holds the address once and leaves the bad line out.
    EXPECT_EQ(lookup("hosted.test", RecordType::A),
              "[{address: 192.0.2.50, name: hosted.test, ttl: , type: A, value: 192.0.2.50}]");
    // Case and a trailing dot are ignored on both sides of the comparison, but the record repeats
    // the name as the caller wrote it.
    EXPECT_EQ(
        lookup("Hosted.Test.", RecordType::AAAA),
        "[{address: 2001:db8::50, name: Hosted.Test., ttl: , type: AAAA, value: 2001:db8::50}]");
    EXPECT_EQ(lookup("a.test", RecordType::A),
              "[{address: 192.0.2.60, name: a.test, ttl: , type: A, value: 192.0.2.60}]");
    // Only A and AAAA come from the file; a family it lacks is asked.
    EXPECT_EQ(lookup("hosted.test", RecordType::MX), "[]");
    EXPECT_EQ(lookup("a.test", RecordType::AAAA), "[]");
    // The checks above are EXPECTs, which do not leave the test on failure, so the file is removed
    // even then.
    fs::remove(hosts);
}

TEST(ResolverConfig, MissingFileFallsBackToLoopbackOnly) {
    // The missing file is no error: the result is loopback on port 53 with the default options,
    // and the hosts path is passed through as given.
    ResolverConfig config = read_resolver_config("/nonexistent/tevo/resolv.conf", "/etc/hosts");
    EXPECT_EQ(config.servers, (std::vector<NameServer>{{"127.0.0.1", 53}}));
    EXPECT_TRUE(config.search.empty());
    EXPECT_EQ(config.ndots, 1);
    EXPECT_EQ(config.timeout_seconds, 5);
    EXPECT_EQ(config.attempts, 2);
    EXPECT_EQ(config.hosts_file, "/etc/hosts");
}

TEST(ResolverConfig, ReadsServersSearchListAndOptions) {
    // The input mixes good and bad lines on purpose: one that cannot be used is dropped by itself
    // and the lines after it still count.
    ResolverConfig config = parse_resolv_conf("# comment\n"
                                              "nameserver 192.0.2.53 ; trailing\n"
                                              "nameserver not-an-address\n"
                                              "nameserver 2001:db8::53\n"
                                              "domain first.test\n"
                                              "search a.test\tb.test\n"
                                              "options rotate ndots:3 timeout:99 attempts:x\n",
                                              "/hosts");
    // The text after the semicolon is cut off, the entry that is no address is left out, and the
    // others keep their order with port 53 filled in.
    EXPECT_EQ(config.servers, (std::vector<NameServer>{{"192.0.2.53", 53}, {"2001:db8::53", 53}}));
    // The search line comes after the domain line and replaces first.test; a tab separates its
    // names as well as a space does.
    EXPECT_EQ(config.search, (std::vector<std::string>{"a.test", "b.test"}));
    // The option before this one, rotate, does not stop the rest of the line from being read.
    EXPECT_EQ(config.ndots, 3);
    EXPECT_EQ(config.timeout_seconds, 30); // capped as the system resolver caps it
    EXPECT_EQ(config.attempts, 2);         // malformed: the default stays

    // The same rule the other way round: the later domain line replaces the earlier search list.
    // With no nameserver line at all, loopback is used, as for a missing file.
    ResolverConfig bare = parse_resolv_conf("search x.test\ndomain y.test\n", "/hosts");
    EXPECT_EQ(bare.servers, (std::vector<NameServer>{{"127.0.0.1", 53}}));
    EXPECT_EQ(bare.search, (std::vector<std::string>{"y.test"}));
}

TEST(NoDataRule, PhrasesInAnyCase) {
    // A phrase counts wherever it stands in the text, as "nodata here" shows, and its case does
    // not matter.
    for (std::string_view text :
         {"no record found for x A", "NXDOMAIN", "No Such Host", "nodata here", "no records found"})
        EXPECT_TRUE(is_no_data_error(text)) << text;
    // These are failures to get an answer, so treating them as no data would hide them behind an
    // empty list.
    for (std::string_view text : {"Host name lookup failure", "Unknown server error",
                                  "Name or service not known", "Connection refused"})
        EXPECT_FALSE(is_no_data_error(text)) << text;
}

TEST(BlockingWarning, OnlyTheBlockingFormsWarnWhilePolling) {
    // The script calls addresses twice, first at top level where no task is being polled, then
    // inside f while it is. An address literal comes back as itself, so no server is needed.
    testing::ScriptRun run = testing::run_source_at_level(
        "from std/net/dns import addresses, addresses_async;\n"
        "addresses(\"127.0.0.1\");\n"
        "async function f() { addresses_async(\"127.0.0.1\"); return addresses(\"127.0.0.1\"); }\n"
        "say await { f() };\n",
        2);
    ASSERT_FALSE(run.result.is_error()) << run.result.error().display();
    EXPECT_EQ(run.output.stdout_text, "[127.0.0.1]\n");
    // The whole of stderr is compared, so it must hold exactly one warning: none for the top-level
    // call and none for addresses_async.
    EXPECT_EQ(run.output.stderr_text,
              "BlockingOperation: std/net/dns addresses called while polling async task\n");
}

} // namespace
} // namespace tevo::stdlib::net_dns
