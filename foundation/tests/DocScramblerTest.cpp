/*
 * Pins each scrambling method to recorded keystream bytes and checks the behaviour callers depend
 * on. The table kVectors serves two tests: one compares this implementation's bytes with the
 * recorded ones, the other writes the freshly computed bytes to a file for a Python script to
 * check. Keystream produces those bytes and Hex prints them. The remaining tests cover split
 * calls, undoing a method by applying it again, unknown method names, the weight of each key
 * character and the digit substitution.
 */
#include "foundation/security/DocScrambler.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "platform/testing/TestEnvironment.h"

namespace {

std::string Hex(const std::vector<std::uint8_t>& bytes) {
    std::string out;
    char two[3];
    for (auto b : bytes) {
        // The byte is promoted to a non-negative int, so "%02x" gives exactly two digits, and the
        // third place in the array holds the terminator.
        std::snprintf(two, sizeof two, "%02x", b);
        out += two;
    }
    return out;
}

// Keystream bytes at positions [from, from + count) of a fresh stream of the method.
// "TWENC" names the line format's keystream, which has no method code.
std::vector<std::uint8_t> Keystream(const char* method, const char* key, std::size_t from,
                                    std::size_t count) {
    // The buffer starts as zeros, so what Apply leaves is read as the bare keystream; this needs
    // zero to be neutral when data and stream are combined. The stream is run from its beginning
    // even for a late range: from 1000 with count 16 makes 1016 bytes, of which the first 1000 are
    // dropped.
    std::vector<std::uint8_t> bytes(from + count, 0);
    if (std::string(method) == "TWENC") {
        ScramblerState state;
        SetUpLineFormatKeystream(state);
        state.Apply(bytes.data(), bytes.size());
    } else {
        CDocScrambler scrambler(method, key);
        scrambler.Apply(bytes.data(), bytes.size());
    }
    return {bytes.begin() + static_cast<long>(from), bytes.end()};
}

struct KnownAnswer {
    const char* method;
    const char* key;
    const char* head;  // positions 0-31
    const char* tail;  // positions 1000-1015
};

// Printed by scripts/keystream-check.py, the independent implementation.
const KnownAnswer kVectors[] = {
    {"2001", "", "4bec8289fce4d341206f7dba00b7e216a1bf4e55af887ee5c8486f3d7c3be156",
     "d364ba81d46c4b791847053238afba9e"},
    {"2002", "", "526e0dadb6cafc9b7712b8a5d921e48017c394e8462d891cce83f76b769221d9",
     "821975d8d2372ba7627edddd263accab"},
    {"2003", "", "750a3eb11bd72693035cc66ed71cc807710588a58db21c9c392e525dc733eab7",
     "fdc1ec69c13ea8589df286e953ef4e7b"},
    {"2011", "", "e5f74ec4e44364b25d13138ae36d6c6242d162287bb17118e1e38a00a05f609e",
     "5e4dbef4174d8d943daf269cbcdbbc6a"},
    {"2012", "", "5d97527eb9c89a7d8dfc339da89c3f9ea0d3ab8209a3febac574a629c908dfa9",
     "f5efea361160f2154554cbf540549736"},
    {"2013", "", "3be13fd97b412b16ccfe4400367cf1b7bdaf852bcdcca27c1a0a201ea78d3b85",
     "199026f09ec61c6a6b11af094b11bb46"},
    {"TWENC", "", "1c191182bf65569762b19bac05fde0c1a84925d64b956aebeee1af00912df415",
     "4a517304ed9db81990e9fd2e33354243"},
    {"2099", "3FA9C07D", "fa9c7dfa079b6b3738843797a83874d48b7427b505b17092b1b7c2d2ee0c99ee",
     "210dc0660d77deee4a5c6d4a07ebbb87"},
    // Only the first eight characters of the key count.
    {"2099", "3FA9C07DEE12", "fa9c7dfa079b6b3738843797a83874d48b7427b505b17092b1b7c2d2ee0c99ee",
     "210dc0660d77deee4a5c6d4a07ebbb87"},
};

TEST(DocScrambler, KeystreamMatchesKnownAnswers) {
    for (const auto& v : kVectors) {
        SCOPED_TRACE(std::string(v.method) + " " + v.key);
        EXPECT_EQ(Hex(Keystream(v.method, v.key, 0, 32)), v.head);
        // The late range catches a generator that starts correctly but drifts, which the first 32
        // bytes alone could miss.
        EXPECT_EQ(Hex(Keystream(v.method, v.key, 1000, 16)), v.tail);
    }
}

// Runs the Python implementation against this one's output, so a change on either side shows.
TEST(DocScrambler, AgreesWithTheIndependentScript) {
    if (std::system("python3 -c pass >/dev/null 2>&1") != 0) GTEST_SKIP() << "no python3";
    auto file = zem::testing::TestEnvironment::TempFolder() / "vectors.txt";
    {
        // The stream lives in this inner block so that it is flushed and closed before the script
        // opens the file.
        std::ofstream out(file);
        for (const auto& v : kVectors) {
            // An empty key is written as "-" so that each line keeps four fields between blanks.
            out << v.method << ' ' << (*v.key ? v.key : "-") << ' ' << Hex(Keystream(v.method, v.key, 0, 32))
                << ' ' << Hex(Keystream(v.method, v.key, 1000, 16)) << '\n';
        }
        std::string digits = "0123456789ABCDEF";
        std::string swapped = digits;
        CDocScrambler::SubstituteDigits(swapped.data(), swapped.size());
        out << "substitute " << digits << ' ' << swapped << '\n';
    }
    std::string command = std::string("python3 '") + ZEM_SOURCE_DIR +
                          "/scripts/keystream-check.py' --check '" + file.string() + "'";
    EXPECT_EQ(std::system(command.c_str()), 0);
}

TEST(DocScrambler, RoundTripsAndSplitCallsMatchOneCall) {
    // As 7 is odd, the pattern takes all 256 byte values in every 256 positions: i = 36 gives 255,
    // and i = 37 gives 262, stored as 6.
    std::vector<std::uint8_t> plain(1237);
    for (std::size_t i = 0; i < plain.size(); ++i) plain[i] = static_cast<std::uint8_t>(i * 7 + 3);
    for (const char* method : {"2001", "2002", "2003", "2011", "2012", "2013", "2099"}) {
        SCOPED_TRACE(method);
        auto once = plain;
        CDocScrambler(method, "0A1B2C3D").Apply(once.data(), once.size());
        // Without this check a method that changed nothing would pass the round trip below.
        EXPECT_NE(once, plain);

        auto split = plain;
        // One object takes all three pieces, so it must remember its place: the empty call may not
        // move it, and the last piece has to go on at stream position 5.
        CDocScrambler pieces(method, "0A1B2C3D");
        pieces.Apply(split.data(), 5);
        pieces.Apply(split.data() + 5, 0);
        pieces.Apply(split.data() + 5, split.size() - 5);
        EXPECT_EQ(split, once);

        // A new object is needed here, because only a stream restarted at position 0 cancels the
        // first pass.
        CDocScrambler(method, "0A1B2C3D").Apply(once.data(), once.size());
        EXPECT_EQ(once, plain);
    }
}

TEST(DocScrambler, NullAndUnknownMethodsLeaveTheBuffer) {
    // "20111" starts with the valid code "2011" and "null" differs from "NULL" only in case, so
    // both show that the whole name must match exactly.
    for (const char* method : {"NULL", "1878", "null", "", "20111"}) {
        SCOPED_TRACE(method);
        std::string text = "plain text";
        CDocScrambler scrambler(method, "0A1B2C3D");
        // All five names leave the text alone, but only "NULL" is reported as a recognised method.
        EXPECT_EQ(scrambler.SelectMethod(method, "0A1B2C3D"), std::string(method) == "NULL");
        scrambler.Apply(text.data(), text.size());
        EXPECT_EQ(text, "plain text");
    }
}

TEST(DocScrambler, KeyedMethodDependsOnEachOfTheFirstEightCharacters) {
    auto base = Keystream("2099", "00000000", 0, 64);
    for (int i = 0; i < 8; ++i) {
        std::string key = "00000000";
        key[static_cast<std::size_t>(i)] = '9';
        EXPECT_NE(Keystream("2099", key.c_str(), 0, 64), base) << "position " << i;
    }
}

TEST(DocScrambler, DigitSubstitutionIsItsOwnInverse) {
    std::string text = "0123456789ABCDEF abcdef-+.";
    CDocScrambler::SubstituteDigits(text.data(), text.size());
    // None of the sixteen replacement letters lies between a and f, so those pass unchanged. The
    // letter w, which replaces 0, has to turn back into 0 for the double pass below to hold.
    EXPECT_EQ(text, "wtokvjznmqyxgsir abcdef-+.");
    std::string all(256, '\0');
    for (int i = 0; i < 256; ++i) all[static_cast<std::size_t>(i)] = static_cast<char>(i);
    std::string twice = all;
    CDocScrambler::SubstituteDigits(twice.data(), twice.size());
    CDocScrambler::SubstituteDigits(twice.data(), twice.size());
    EXPECT_EQ(twice, all);
}

}  // namespace
