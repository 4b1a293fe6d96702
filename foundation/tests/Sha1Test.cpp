/*
 * Checks the SHA-1 class, the helpers that feed numbers and strings into it, and the record that
 * stores and compares digests. Published vectors establish that the one-shot digest is right;
 * Sha1Hex then serves as the reference for input that is split, copied midway or read from files.
 * File digests are also compared with Python's. The record tests work on made-up byte patterns and
 * need no hashing.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "foundation/security/DigestFeed.h"
#include "foundation/security/DigestRecord.h"
#include "foundation/security/Sha1.h"
#include "platform/testing/TestEnvironment.h"

namespace {

// Expects 20 readable bytes at d and writes the high half of each first, so 0xDA becomes "da".
std::string Hex(const unsigned char* d) {
    static const char* digits = "0123456789abcdef";
    std::string s;
    for (int i = 0; i < 20; ++i) s += {digits[d[i] >> 4], digits[d[i] & 15]};
    return s;
}

std::string Sha1Hex(const std::string& data) {
    unsigned char d[20];
    CSha1::Compute(data.data(), data.size(), d);
    return Hex(d);
}

// Python's hashlib as the independent oracle for file digests.
std::string PythonSha1OfFile(const std::string& path) {
    // The path reaches the script as an argument, so it need not be escaped as a Python literal.
    const std::string cmd =
        "python3 -c \"import hashlib,sys; print(hashlib.sha1(open(sys.argv[1],'rb').read()).hexdigest())\" "
        "'" +
        path + "'";
    std::FILE* p = popen(cmd.c_str(), "r");
    // An empty result can never equal a 40-digit digest, so a failure to run Python fails the
    // comparison instead of passing unnoticed.
    if (!p) return {};
    char line[128] = {};
    const bool got = std::fgets(line, sizeof line, p) != nullptr;
    pclose(p);
    std::string s = got ? line : "";
    while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.pop_back();
    return s;
}

}  // namespace

// The first three messages, of 0, 3 and 56 bytes, stay in the gathering buffer until Final flushes
// it, while the million bytes go straight to libcrypto. The 56-byte message needs a second 64-byte
// block, because the padding and length no longer fit into the first.
TEST(CSha1, KnownAnswersOfFips180) {
    const struct {
        std::string message;
        const char* digest;
    } cases[] = {
        {"", "da39a3ee5e6b4b0d3255bfef95601890afd80709"},
        {"abc", "a9993e364706816aba3e25717850c26c9cd0d89d"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "84983e441c3bd26ebaae4aa1f95129e5e54670f1"},
        {std::string(1000000, 'a'), "34aa973cd4c4daa4f61eeb2bdbad27316534016f"},
    };
    for (const auto& c : cases) EXPECT_EQ(Sha1Hex(c.message), c.digest) << c.message.size() << " bytes";
}

TEST(CSha1, LongerStandardVectors) {
    // The two-block vector of FIPS 180-2 and the repeated vector of RFC 3174 (80 x "01234567").
    std::string repeated;
    // This makes 640 bytes, exactly ten blocks, so the padding takes a block of its own.
    for (int i = 0; i < 80; ++i) repeated += "01234567";
    EXPECT_EQ(
        Sha1Hex(
            "abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmnoijklmnopjklmnopqklmnopqrlmnopqrs"
            "mnopqrstnopqrstu"),
        "a49b2446a02c645bf419f995b67091253a04a259");
    EXPECT_EQ(Sha1Hex(repeated), "dea356a2cddd90c7a7ecedc5ebb563934f460452");
    EXPECT_EQ(Sha1Hex("The quick brown fox jumps over the lazy dog"),
              "2fd4e1c67a2d28fced849ee1bb76e7391b93eb12");
}

// Documents feed their digests in pieces of every size: splitting the message anywhere, and in three
// places, must give the digest of the whole, also around the gathering buffer and the 64-byte blocks.
TEST(CSha1, UpdateSplitAtEveryOffsetGivesOneDigest) {
    std::string data(1100, '\0');
    // The product alone would repeat every 256 bytes; mixing in i >> 3 makes neighbouring
    // stretches differ, so a stretch fed twice or out of order changes the digest.
    for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>((i * 251) ^ (i >> 3));
    const std::string whole = Sha1Hex(data);
    // Both ends are included, so one piece is empty at 0 and at 1100. At 256 the first piece just
    // fills the buffer and is flushed by the second; at 900 the first goes straight through and
    // the last 200 bytes are gathered.
    for (std::size_t at = 0; at <= data.size(); ++at) {
        CSha1 sha;
        sha.Update(data.data(), at);
        sha.Update(data.data() + at, data.size() - at);
        sha.Final();
        ASSERT_EQ(Hex(sha.GetDigest()), whole) << "split at " << at;
    }
    // The ranges pass the 256-byte buffer in both pieces. With a = 14 and b = 261 the middle 247
    // bytes do not fit into the 242 left, so the 14 are flushed and the 247 gathered afresh.
    for (std::size_t a = 0; a <= 300; a += 7)
        for (std::size_t b = a; b <= 600; b += 13) {
            CSha1 sha;
            sha.Update(data.data(), a);
            sha.Update(data.data() + a, b - a);
            sha.Update(data.data() + b, data.size() - b);
            sha.Final();
            ASSERT_EQ(Hex(sha.GetDigest()), whole) << "split at " << a << " and " << b;
        }
}

// A copy taken halfway carries the bytes fed so far, gathered or already hashed, and goes on alone.
TEST(CSha1, ACopyContinuesFromTheSamePoint) {
    // With 5, the 33 bytes fed so far are all still in the buffer when the copy is taken. With
    // 300, the first 28 have been flushed and the rest hashed directly, so the state lies wholly
    // in the libcrypto context.
    for (std::size_t first : {5u, 300u}) {
        CSha1 original;
        original.Update("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq", 28);
        std::string pad(first, 'x');
        original.Update(pad.data(), pad.size());
        CSha1 copy(original);
        CSha1 assigned;
        // The target already holds gathered bytes of its own, which the assignment must replace
        // completely.
        assigned.Update("junk", 4);
        assigned = original;
        // The original goes on first, so a context shared with its copies would spoil their
        // digests.
        original.Update("tail", 4);
        copy.Update("tail", 4);
        assigned.Update("tail", 4);
        original.Final();
        copy.Final();
        assigned.Final();
        const std::string expected = Sha1Hex(
            std::string("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq", 28) + pad + "tail");
        EXPECT_EQ(Hex(original.GetDigest()), expected);
        EXPECT_EQ(Hex(copy.GetDigest()), expected);
        EXPECT_EQ(Hex(assigned.GetDigest()), expected);
    }
}

TEST(CSha1, PiecesAcrossBlockBoundariesGiveTheOneShotDigest) {
    std::string data;
    for (int i = 0; i < 1000; ++i) data += static_cast<char>(i * 7 + 3);
    const std::string whole = Sha1Hex(data);
    // The sizes lie around the 64-byte block and half the gathering buffer. With 63, four pieces
    // make 252 bytes and the fifth no longer fits, so it forces a flush; with 999 a single byte is
    // left for the last call.
    for (std::size_t piece : {1u, 3u, 63u, 64u, 65u, 127u, 999u}) {
        CSha1 sha;
        for (std::size_t at = 0; at < data.size(); at += piece)
            sha.Update(data.data() + at, std::min(piece, data.size() - at));
        // An empty update must leave the digest as it is.
        sha.Update(data.data(), 0);
        sha.Final();
        EXPECT_EQ(Hex(sha.GetDigest()), whole) << "piece " << piece;
    }
}

TEST(CSha1, HashFileMatchesPythonAroundTheBlockSize) {
    // Files are read in blocks of 256 KiB: sizes on both sides of one and two blocks.
    for (std::size_t size : {0u, 1u, 8000u, 262143u, 262144u, 262145u, 524289u}) {
        std::string bytes(size, '\0');
        for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 131) ^ (i >> 5));
        const auto path =
            zem::testing::WriteFile(zem::testing::TestEnvironment::TempFolder() / "f.bin", bytes);
        CSha1 sha;
        ASSERT_EQ(sha.HashFile(path.string()), 1);
        // HashFile only feeds the bytes, so the digest can be read only after Final.
        sha.Final();
        EXPECT_EQ(Hex(sha.GetDigest()), PythonSha1OfFile(path.string())) << size << " bytes";
        EXPECT_EQ(Hex(sha.GetDigest()), Sha1Hex(bytes));
    }
}

TEST(CSha1, HashFileFeedsNothingWhenTheFileCannotBeRead) {
    for (const std::string& path : {std::string(), std::string("/nonexistent/zem/x.tif")}) {
        CSha1 sha;
        // These bytes are fed first to show that a failed file leaves earlier input intact.
        sha.Update("ab", 2);
        EXPECT_EQ(sha.HashFile(path), 0) << path;
        sha.Final();
        EXPECT_EQ(Hex(sha.GetDigest()), Sha1Hex("ab"));
    }
    // A folder opens but cannot be read: not a digest of nothing either.
    CSha1 sha;
    EXPECT_EQ(sha.HashFile(zem::testing::TestEnvironment::TempFolder().string()), 0);
}

TEST(CSha1, HashFileAcceptsAWindowsFormPath) {
    const auto path =
        zem::testing::WriteFile(zem::testing::TestEnvironment::TempFolder() / "sub" / "a.tif", "xyz");
    // On Linux a backslash is an ordinary character in a name, so opening this form fails at
    // first, and HashFile succeeds through its second attempt with forward slashes.
    std::string windows = path.string();
    for (char& c : windows)
        if (c == '/') c = '\\';
    CSha1 sha;
    EXPECT_EQ(sha.HashFile(windows), 1);
    sha.Final();
    EXPECT_EQ(Hex(sha.GetDigest()), Sha1Hex("xyz"));
}

TEST(CSha1, FinalWipesTheStateSoInitMustComeFirst) {
    CSha1 sha;
    sha.Update("abc", 3);
    sha.Final();
    // Final already ends by starting a new digest, so this call restarts a fresh state. The second
    // "abc" must give the plain digest, with nothing left over from the first.
    sha.Init();
    sha.Update("abc", 3);
    sha.Final();
    EXPECT_EQ(Hex(sha.GetDigest()), "a9993e364706816aba3e25717850c26c9cd0d89d");
}

TEST(DigestFeed, IntegersAndDoublesGoLeastSignificantByteFirst) {
    CSha1 fed;
    HashInt32(fed, 0x01020304u);
    HashInt64(fed, std::uint64_t{0x0102030405060708ull});
    HashInt64(fed, 1.0);  // 0x3FF0000000000000
    HashString(fed, "");
    HashString(fed, "ab");
    HashBytes(fed, "\xff", 1);
    fed.Final();
    // The 23 bytes are 4 for the first integer, 8 for the second, 8 for the double, then the text.
    // HashString adds neither a length nor a terminator, so the empty string contributes nothing.
    const unsigned char expected[] = {4, 3, 2, 1, 8, 7, 6,    5,    4,   3,   2,   1,
                                      0, 0, 0, 0, 0, 0, 0xF0, 0x3F, 'a', 'b', 0xff};
    unsigned char d[20];
    CSha1::Compute(expected, sizeof expected, d);
    EXPECT_EQ(Hex(fed.GetDigest()), Hex(d));
}

TEST(CDigestRecord, CompareStatesAndTheirResults) {
    unsigned char digest[20];
    // The bytes run from 1 to 20 and none is zero, because the record treats a zero byte of its
    // own as unknown.
    for (int i = 0; i < 20; ++i) digest[i] = static_cast<unsigned char>(i + 1);
    unsigned char zero[20] = {};

    CDigestRecord empty;
    EXPECT_TRUE(empty.IsEmpty());
    EXPECT_EQ(empty.GetState(), 0);
    EXPECT_EQ(empty.Compare(digest), 0);  // unknown against a real digest
    // Equality is decided before unknown bytes count, so an all-zero record matches an all-zero
    // digest.
    EXPECT_EQ(empty.Compare(zero), 1);

    CDigestRecord same;
    same.SetBytes(digest);
    EXPECT_EQ(same.Compare(digest), 1);

    unsigned char holes[20];
    std::memcpy(holes, digest, 20);
    holes[3] = holes[17] = 0;
    CDigestRecord partial;
    partial.SetBytes(holes);
    EXPECT_EQ(partial.Compare(digest), 0);  // differs only where the record holds zero
    EXPECT_EQ(partial.GetState(), 0);

    unsigned char other[20];
    std::memcpy(other, digest, 20);
    other[0] = 0xEE;
    CDigestRecord wrong;
    wrong.SetBytes(other);
    // The state starts at 1 so that the -1 read below can only come from Compare, which stores its
    // result.
    wrong.SetState(1);
    EXPECT_EQ(wrong.Compare(digest), -1);
    EXPECT_EQ(wrong.GetState(), -1);
    wrong.SetBytes(digest);
    EXPECT_EQ(wrong.GetState(), -1);  // setting the bytes leaves the state
}

TEST(CDigestRecord, HashMarkerOfAPageWithoutImage) {
    std::tm when{};
    // Years in std::tm count from 1900 and months from 0, so 107 and 1 mean February 2007, written
    // "0702".
    when.tm_year = 107;
    when.tm_mon = 1;
    when.tm_mday = 3;
    when.tm_hour = 14;
    when.tm_min = 5;
    when.tm_sec = 9;
    CDigestRecord record;
    record.SetHashMarker(when, 6);
    // "HASH", six digits of date, six of time and the number padded to four fill the 20 bytes
    // exactly. The length is given because no terminator is left within them.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(record.GetBytes()), 20), "HASH0702031405090006");
    EXPECT_TRUE(record.IsHashMarker());
    record.SetHashMarker(when, 123456);  // only the first 20 characters are kept
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(record.GetBytes()), 20), "HASH0702031405091234");
    CDigestRecord plain;
    EXPECT_FALSE(plain.IsHashMarker());
}
