// The archive codecs on input a script cannot easily make: decoding limits
// on every decompressor, concatenated gzip members and bzip2 streams, and
// zip and tar archives damaged field by field.

#include "runtime/stdlib/archive/byte_order.h"
#include "runtime/stdlib/archive/codec.h"

#include <atomic>
#include <functional>
#include <gtest/gtest.h>

using namespace tevo;
using namespace tevo::stdlib::archive;

namespace {

// These tests encode small archives with the library's own encoders, damage or cut the bytes at
// known offsets, and compare the decoder's exact message or the data it returns. Results pass
// through two helpers: error_text gives the message, or "no error" so that an unexpected success
// shows as a plain mismatch, and value_of unwraps what should succeed. A DecodeBudget is drawn
// down by the decoders it is passed to, so tests that measure limits make a new one for each
// decode. The heap test is built only under AddressSanitizer, whose hooks it needs.
template <typename T>
std::string error_text(const Result<T>& result) {
    return result.is_error() ? result.error().message() : std::string("no error");
}

// Uses EXPECT because ASSERT cannot return from a function that has a value to give. The error
// text is thus recorded first, and the value is then taken either way. Calls can be nested, with
// one result feeding the next encoder or decoder.
template <typename T>
T value_of(Result<T> result) {
    EXPECT_FALSE(result.is_error()) << error_text(result);
    return result.release_value();
}

// Paths come in as C strings and end at their first NUL. A test that needs a NUL inside a path has
// to build its ArchiveEntry itself.
std::vector<ArchiveEntry>
entries_of(std::initializer_list<std::pair<const char*, std::string>> list) {
    std::vector<ArchiveEntry> entries;
    for (const auto& [path, data] : list)
        entries.push_back(ArchiveEntry{std::string(path), data});
    return entries;
}

const std::string kMegabyte(1 << 20, 'z');

} // namespace

TEST(ArchiveLimits, GzipAndBzip2StopAtTheBound) {
    std::string gz = value_of(gzip_bytes(kMegabyte, std::nullopt));
    std::string bz = value_of(bzip2_bytes(kMegabyte));
    std::string over =
        "Archive decode failed: decompressed data exceeds the limit of 1048575 bytes";
    // Using up the budget to the last byte is allowed: 1048576 bytes against 1048576 leave 0. One
    // byte less must fail, and the message names the limit the budget started with, 1048575.
    DecodeBudget exact(kMegabyte.size());
    EXPECT_EQ(value_of(gunzip_bytes(gz, exact)).data, kMegabyte);
    EXPECT_EQ(exact.remaining(), 0u);
    DecodeBudget short_by_one(kMegabyte.size() - 1);
    EXPECT_EQ(error_text(gunzip_bytes(gz, short_by_one)), over);
    DecodeBudget bz_exact(kMegabyte.size());
    EXPECT_EQ(value_of(bunzip2_bytes(bz, bz_exact)), kMegabyte);
    DecodeBudget bz_short(kMegabyte.size() - 1);
    EXPECT_EQ(error_text(bunzip2_bytes(bz, bz_short)), over);
}

// Two members of 1 MiB each. A budget of 3 << 19, 1572864 bytes, has room for either alone but not
// for both, so it fails only if the members share one count. A budget of 3 << 20 holds both with
// their headers, but would not hold them if a compressed tar were charged in full for each of its
// two layers.
TEST(ArchiveLimits, OneBudgetCoversEveryMemberAndLayer) {
    auto two = entries_of({{"a", kMegabyte}, {"b", kMegabyte}});
    std::string zip = value_of(encode_archive(ArchiveFormat::zip, two));
    std::string tgz = value_of(encode_archive(ArchiveFormat::tar_gz, two));
    std::string tbz = value_of(encode_archive(ArchiveFormat::tar_bz2, two));
    for (const std::string* bytes : {&zip, &tgz, &tbz}) {
        // The address tells which archive this is, so the loop must go over pointers to the three
        // strings and not over copies.
        ArchiveFormat format = bytes == &zip   ? ArchiveFormat::zip
                               : bytes == &tgz ? ArchiveFormat::tar_gz
                                               : ArchiveFormat::tar_bz2;
        EXPECT_EQ(
            value_of(decode_archive(*bytes, format, std::nullopt, DecodeBudget(3 << 20))).size(),
            2u);
        EXPECT_EQ(error_text(decode_archive(*bytes, format, std::nullopt, DecodeBudget(3 << 19))),
                  "Archive decode failed: decompressed data exceeds the limit of 1572864 bytes");
    }
}

#if defined(__SANITIZE_ADDRESS__)
extern "C" {
size_t __sanitizer_get_allocated_size(const volatile void* pointer);
int __sanitizer_install_malloc_and_free_hooks(void (*on_malloc)(const volatile void*, size_t),
                                              void (*on_free)(const volatile void*));
}

namespace {

// The heap the test holds, through the sanitizer's allocator hooks: what
// was allocated since the watch started and the most that ever was.
class HeapWatch {
public:
    HeapWatch() {
        // A function-local static installs the hooks once for the process. Installing them again
        // for each watch would run the callbacks several times per allocation and count the same
        // bytes repeatedly.
        static const bool installed =
            __sanitizer_install_malloc_and_free_hooks(on_malloc, on_free) > 0;
        EXPECT_TRUE(installed);
        // The peak is shared by all watches, so each one pulls it back to the present level.
        // Without this, the peak of an earlier bomb would count against the next.
        s_peak = s_live.load();
        m_start = s_live.load();
    }
    // Reports the highest point reached, not what is held now: by the time a test asks, the
    // decoder has failed and its buffers may already be freed.
    int64_t peak_growth() const { return s_peak.load() - m_start; }

private:
    // Runs inside the allocator, on whichever thread allocates, so it works with atomics alone and
    // allocates nothing itself.
    static void on_malloc(const volatile void*, size_t size) {
        int64_t now = s_live += static_cast<int64_t>(size);
        int64_t seen = s_peak.load();
        // Raises the peak without a lock. If another thread changes it first, the exchange fails
        // and loads the new peak into seen. With now at 120 and seen at 100, a rival 110 leads to
        // another try, while a rival 130 ends the loop.
        while (now > seen && !s_peak.compare_exchange_weak(seen, now)) {
        }
    }
    static void on_free(const volatile void* pointer) {
        // The hook is given only the pointer, so the size is asked of the sanitizer, which still
        // knows the block at this point.
        s_live -= static_cast<int64_t>(__sanitizer_get_allocated_size(pointer));
    }

    // Static because the hooks are plain functions with no object passed to them. Signed because
    // blocks allocated before the hooks were installed are subtracted when freed, though they were
    // never added; only differences from m_start mean anything.
    static inline std::atomic<int64_t> s_live{0};
    static inline std::atomic<int64_t> s_peak{0};
    int64_t m_start = 0;
};

} // namespace

TEST(ArchiveLimits, ABombNeverHoldsMoreThanTheBudget) {
    // 32 MiB of zeros, a few kilobytes compressed, against a budget of
    // 16 MiB: every decompressor fails at the budget, and the heap it took
    // on the way stays within the budget and the decompressor's own state
    // (libbz2 takes some 3.7 MB for its 900 kB blocks). Twice the budget
    // is past that bound, so a decompressor that held the whole output
    // still shows.
    constexpr uint64_t kBudget = 16 << 20;
    // Together with the budget this allows 21 MiB of growth, well below the 32 MiB that holding
    // the whole output would take.
    constexpr int64_t kWorkingState = 5 << 20;
    std::string zeros(32 << 20, '\0');
    auto one = entries_of({{"zeros", zeros}});
    zeros = std::string();
    struct Bomb {
        ArchiveFormat format;
        std::string bytes;
    };
    // All bombs are encoded before the first watch starts, so the memory the encoders use is not
    // measured.
    std::vector<Bomb> bombs;
    for (ArchiveFormat format : {ArchiveFormat::gz, ArchiveFormat::bz2, ArchiveFormat::tar_gz,
                                 ArchiveFormat::tar_bz2, ArchiveFormat::zip})
        bombs.push_back({format, value_of(encode_archive(format, one))});
    one.clear();
    for (const Bomb& bomb : bombs) {
        // Made anew for each bomb and before its decode, so the growth read below belongs to this
        // format alone.
        HeapWatch watch;
        EXPECT_EQ(error_text(
                      decode_archive(bomb.bytes, bomb.format, std::nullopt, DecodeBudget(kBudget))),
                  "Archive decode failed: decompressed data exceeds the limit of 16777216 bytes")
            << format_name(bomb.format);
        EXPECT_LE(watch.peak_growth(), static_cast<int64_t>(kBudget) + kWorkingState)
            << format_name(bomb.format);
    }
}
#endif

TEST(ArchiveStreams, ConcatenatedMembersDecodeWhole) {
    std::string gz = value_of(gzip_bytes("one ", std::string_view("first.txt"))) +
                     value_of(gzip_bytes("two", std::string_view("second.txt")));
    DecodeBudget budget;
    // The length is given because the text starts with NULs, which would end a C string at once:
    // two NULs, a space and eight letters make 11. Bytes after the last member that do not start
    // another are ignored, and the name returned is the first member's.
    Gunzipped both = value_of(gunzip_bytes(gz + std::string("\0\0 trailing", 11), budget));
    EXPECT_EQ(both.data, "one two");
    EXPECT_EQ(both.name, "first.txt");
    // The two bytes that open a gzip member do count as a new one, so here the data is cut short
    // rather than followed by something to ignore.
    EXPECT_EQ(error_text(gunzip_bytes(gz + "\x1F\x8B", budget)),
              "Archive decode failed: gzip data ends inside a member");
    // A member ends with eight bytes, its CRC-32 and its length. The cut removes three of them, so
    // all the text is there but the member is not complete.
    EXPECT_EQ(error_text(gunzip_bytes(gz.substr(0, gz.size() - 3), budget)),
              "Archive decode failed: gzip data ends inside a member");

    std::string bz = value_of(bzip2_bytes("one ")) + value_of(bzip2_bytes("two"));
    EXPECT_EQ(value_of(bunzip2_bytes(bz + "junk", budget)), "one two");
    EXPECT_EQ(error_text(bunzip2_bytes(bz.substr(0, bz.size() - 4), budget)),
              "Archive decode failed: bzip2 data ends inside a stream");
    // The leading "BZh9" is a valid stream header, but no block follows. Unlike the junk after a
    // finished stream above, this is the first stream, so it is an error.
    EXPECT_EQ(error_text(bunzip2_bytes("BZh9 not a stream", budget)),
              "Archive decode failed: invalid bzip2 data: corrupt stream");
}

TEST(ArchiveStreams, CorruptGzipIsRefused) {
    std::string gz = value_of(gzip_bytes("some text to compress", std::nullopt));
    // The last eight bytes are the checksum and then the length, four bytes each, so the checksum
    // lies from 8 to 5 bytes before the end.
    gz[gz.size() - 6] ^= 1; // the CRC-32
    DecodeBudget budget;
    EXPECT_EQ(error_text(gunzip_bytes(gz, budget)),
              "Archive decode failed: invalid gzip data: incorrect data check");
    // The gzip header stores the name up to a NUL, so a name that contains one could not be read
    // back whole.
    EXPECT_EQ(error_text(gzip_bytes("x", std::string_view("a\0b", 3))),
              "Archive encode failed: a gzip file name cannot hold a NUL byte");
}

TEST(ArchiveStreams, DetectionInflatesOnlyWhatItTests) {
    // The first block decides, even though the stream is damaged later.
    std::string tar = value_of(encode_tar(entries_of({{"a", kMegabyte}})));
    std::string gz = value_of(gzip_bytes(tar, std::nullopt));
    gz.resize(gz.size() / 2);
    EXPECT_EQ(value_of(detect_format_from_bytes(gz)), ArchiveFormat::tar_gz);
    // 512 bytes are one tar block, enough to hold the first header. The prefix comes out of the
    // halved stream without an error because decoding stops before the missing part.
    EXPECT_EQ(value_of(gunzip_prefix(gz, 512)).size(), 512u);
}

namespace {

// The offset of the first central-directory header of an archive we wrote.
size_t central_offset(const std::string& zip) {
    // The end record is 22 bytes long when the archive has no comment, and the directory's offset
    // is stored 16 bytes into it. An archive with a comment would need a search for the record.
    return read_u32(zip, zip.size() - 22 + 16);
}

// Writes the low byte first, as zip does: 300, which is 0x012C, becomes 2C 01. The string is not
// extended, so both bytes must already exist.
void set_u16(std::string& bytes, size_t at, uint16_t value) {
    bytes[at] = static_cast<char>(value & 0xFF);
    bytes[at + 1] = static_cast<char>(value >> 8);
}

void set_u32(std::string& bytes, size_t at, uint32_t value) {
    set_u16(bytes, at, static_cast<uint16_t>(value));
    set_u16(bytes, at + 2, static_cast<uint16_t>(value >> 16));
}

std::string zip_decode_error(const std::string& zip) {
    DecodeBudget budget;
    return error_text(decode_zip(zip, budget));
}

} // namespace

TEST(ArchiveZip, DamagedArchivesAreRefusedWithTheirReason) {
    std::string zip = value_of(encode_zip(entries_of({{"a.txt", "zip member data"}})));
    // Taken once from the undamaged archive. The cases capture it by reference and use it on their
    // copies, which have the same layout.
    size_t central = central_offset(zip);
    struct Case {
        const char* what;
        std::function<void(std::string&)> damage;
        const char* error;
    };
    // Member fields are damaged in the central directory while the local header stays intact, so
    // these cases show that the directory's flags, method, checksum and size are the ones checked.
    // The member has 15 bytes: a declared 3 is exceeded during decoding, and a declared 300 is
    // found too large once the data ends.
    std::vector<Case> cases = {
        {"no end record", [](std::string& z) { z.resize(z.size() - 22); },
         "invalid Zip archive: Could not find central directory end"},
        {"encrypted", [&](std::string& z) { set_u16(z, central + 8, 1); },
         "unsupported Zip archive: Password required to decrypt file"},
        {"another method", [&](std::string& z) { set_u16(z, central + 10, 12); },
         "unsupported Zip archive: Compression method not supported"},
        {"several disks", [](std::string& z) { set_u16(z, z.size() - 22 + 4, 1); },
         "unsupported Zip archive: Support for multi-disk files is not implemented"},
        {"a wrong CRC", [&](std::string& z) { set_u32(z, central + 16, 7); },
         "invalid Zip archive: Invalid checksum"},
        {"a declared size too small", [&](std::string& z) { set_u32(z, central + 24, 3); },
         "invalid Zip archive: Member is larger than its declared size"},
        {"a declared size too large", [&](std::string& z) { set_u32(z, central + 24, 300); },
         "invalid Zip archive: Member size differs from its declared size"},
        {"a local header elsewhere", [&](std::string& z) { set_u32(z, central + 42, 5); },
         "invalid Zip archive: Invalid local file header"},
        {"a directory past the end",
         [](std::string& z) { set_u32(z, z.size() - 22 + 16, 1 << 30); },
         "invalid Zip archive: Invalid central directory size or offset"},
        {"more members than the directory holds",
         [](std::string& z) {
             // The end record holds the member count twice, for this disk and in total. Both are
             // raised, so they still agree and the refusal has to come from a directory too small
             // for two headers.
             set_u16(z, z.size() - 22 + 8, 2);
             set_u16(z, z.size() - 22 + 10, 2);
         },
         "invalid Zip archive: Invalid central directory size or offset"},
    };
    for (const Case& c : cases) {
        // Each case damages its own copy, so no damage carries over into the next.
        std::string damaged = zip;
        c.damage(damaged);
        EXPECT_EQ(zip_decode_error(damaged), std::string("Archive decode failed: ") + c.error)
            << c.what;
    }
}

TEST(ArchiveZip, DirectoriesAreSkippedAndDuplicatesKept) {
    // A path ending in a backslash counts as a directory, just like one ending in a slash. The two
    // members named "x" both survive, in the order they were written.
    auto entries = entries_of({{"d/", ""}, {"x", "1"}, {"w\\", ""}, {"x", "2"}});
    DecodeBudget budget;
    auto decoded = value_of(decode_zip(value_of(encode_zip(entries)), budget));
    ASSERT_EQ(decoded.size(), 2u);
    EXPECT_EQ(decoded[0].data + decoded[1].data, "12");
}

TEST(ArchiveTar, HeadersAreCheckedAndTheEndMarkerEndsReading) {
    std::string tar = value_of(encode_tar(entries_of({{"a", "first"}})));
    std::string more = value_of(encode_tar(entries_of({{"b", "second"}})));
    // The first archive brings its own end marker, so the second one behind it is never reached,
    // valid as it is.
    auto after_marker = value_of(decode_tar(tar + more));
    ASSERT_EQ(after_marker.size(), 1u);
    EXPECT_EQ(after_marker[0].path, "a");

    // The first byte of a header belongs to the member's name. Changing it leaves the stored
    // checksum as it was, and the two no longer match.
    std::string bad_sum = tar;
    bad_sum[0] = 'b';
    EXPECT_EQ(error_text(decode_tar(bad_sum)),
              "Archive decode failed: archive header checksum mismatch");
    // The header is whole, but only 3 of the 5 bytes of "first" follow it.
    EXPECT_EQ(error_text(decode_tar(tar.substr(0, 512 + 3))),
              "Archive decode failed: member data runs past the end of the archive");
    EXPECT_EQ(error_text(decode_tar(tar.substr(0, 100))),
              "Archive decode failed: archive ends inside a header");
    // Two zero blocks are an end marker with nothing before it. That and no input at all both read
    // as an empty archive, not as an error.
    EXPECT_EQ(value_of(decode_tar(std::string(1024, '\0'))).size(), 0u);
    EXPECT_EQ(value_of(decode_tar("")).size(), 0u);
}

TEST(ArchiveTar, PathsAreNormalisedAndCheckedLongOrShort) {
    // With 120 letters in front, this path is longer than the 100-byte name field, which shows
    // that long paths meet the same checks as short ones.
    std::string deep = std::string(120, 'd') + "/../x";
    struct Case {
        std::string path;
        std::string outcome;
    };
    std::vector<Case> cases = {
        {"a/./b", "a/b"},
        {"./a//b/", "a/b"},
        {"/etc/x", "!Archive encode failed: path '/etc/x' is absolute"},
        {"a/../b", "!Archive encode failed: path 'a/../b' has a '..' component"},
        {deep, "!Archive encode failed: path '" + deep + "' has a '..' component"},
        {"/" + std::string(120, 'a'),
         "!Archive encode failed: path '/" + std::string(120, 'a') + "' is absolute"},
        {"./.", "!Archive encode failed: path './.' names no file"},
        {std::string("a\0b", 3), "!Archive encode failed: a path cannot hold a NUL byte"},
        {"", "!Archive.encode requires path"},
    };
    for (const Case& c : cases) {
        Result<std::string> tar = encode_tar({ArchiveEntry{c.path, "x"}});
        // One string holds either the message, marked with "!", or the path as decoded again, so
        // accepted and refused paths share one table.
        std::string outcome = tar.is_error() ? "!" + tar.error().message()
                                             : *value_of(decode_tar(tar.value())).at(0).path;
        EXPECT_EQ(outcome, c.outcome) << c.path;
    }
}

TEST(ArchiveTar, LongPathsGoThroughALongNameMember) {
    std::string path = std::string(99, 'p') + "\u00e9"; // 101 bytes, a character across byte 100
    std::string tar = value_of(encode_tar(entries_of({{path.c_str(), "x"}})));
    // Byte 156 of a tar header is the member's type, and 'L' marks one whose data is the name of
    // the member after it.
    EXPECT_EQ(tar[156], 'L');
    // The name follows the 512-byte header and ends with a NUL, 102 bytes in all. Padded to a full
    // block, it puts the real member's header at 1024.
    EXPECT_EQ(tar.substr(512, path.size() + 1), path + std::string(1, '\0'));
    EXPECT_EQ(tar.substr(1024, 100),
              std::string(99, 'p') + std::string(1, '\0')); // cut before the character
    EXPECT_EQ(value_of(decode_tar(tar)).at(0).path, path);
}

TEST(ArchiveTar, CompressedTarsAreReadToTheirEnd) {
    // Read member by member, a compressed tar is still checked whole: a
    // damaged CRC-32 past the end marker fails it, and a member larger
    // than the budget fails before any of it is read.
    std::string tar = value_of(encode_tar(entries_of({{"a", "member"}})));
    std::string gz = value_of(gzip_bytes(tar, std::nullopt));
    // This is the first byte of the checksum. The compressed tar itself is undamaged, so only a
    // reader that goes on to the end of the gzip stream can notice.
    gz[gz.size() - 8] ^= 1;
    EXPECT_EQ(error_text(decode_archive(gz, ArchiveFormat::tar_gz, std::nullopt)),
              "Archive decode failed: invalid gzip data: incorrect data check");
    std::string bz = value_of(bzip2_bytes(tar));
    EXPECT_EQ(value_of(decode_archive(bz, ArchiveFormat::tar_bz2, std::nullopt)).at(0).data,
              "member");
    EXPECT_EQ(error_text(decode_archive(bz.substr(0, bz.size() - 10), ArchiveFormat::tar_bz2,
                                        std::nullopt)),
              "Archive decode failed: bzip2 data ends inside a stream");
    // The first header, 512 bytes, fits in the budget of 1000, so the reader gets as far as the
    // declared size of 1048576.
    std::string big = value_of(encode_tar(entries_of({{"big", kMegabyte}})));
    EXPECT_EQ(error_text(decode_archive(value_of(gzip_bytes(big, std::nullopt)),
                                        ArchiveFormat::tar_gz, std::nullopt, DecodeBudget(1000))),
              "Archive decode failed: decompressed data exceeds the limit of 1000 bytes");
}
