#include <gtest/gtest.h>

#include <random>
#include <set>

#include "foundation/security/DescriptorScrambler.h"

// The scrambled form of a descriptor is frozen: these bytes were worked out by hand from the alphabet and
// the key, and every distribution file made for this system carries them.
TEST(DescriptorScrambler, KnownAnswer) {
    dsEncrypt s;
    s.SetKeyString(DESCRIPTOR_DEFAULT_KEY);
    const std::string clear =
        "URL<|>http://plans.example.org/A1234.zip\r\nNumber<|>17\r\nProject<|>A1234\r\n";
    const std::string scrambled = R"x(;vye?B-;m?&}ND[\=f*].0sOJu*O7zKTt)x"
                                  "\n"
                                  R"x(VL,|m)'A;$vPP`89oP@@|S7!qudEE!gxSVpW}y)x";
    EXPECT_EQ(s.Encrypt(clear), scrambled);
    EXPECT_EQ(s.Encrypt(scrambled), clear);
}

TEST(DescriptorScrambler, AlphabetRowsAndKeyAreTheFrozenOnes) {
    dsEncrypt s;
    const std::string& a = s.Alphabet();
    ASSERT_EQ(a.size(), 97u);
    EXPECT_EQ(a.substr(94), "\r\n\"");
    EXPECT_EQ(std::set<char>(a.begin(), a.end()).size(), 97u);  // each character once
    int digits = 0, lower = 0, upper = 0, blanks = 0;
    for (unsigned char c : a.substr(0, 94)) {
        digits += std::isdigit(c) != 0;
        lower += std::islower(c) != 0;
        upper += std::isupper(c) != 0;
        blanks += c == ' ';
    }
    EXPECT_EQ(digits, 10);
    EXPECT_EQ(lower, 26);
    EXPECT_EQ(upper, 26);
    EXPECT_EQ(blanks, 1);
    EXPECT_EQ(s.Row(1), a);
    EXPECT_EQ(s.Row(2), a.substr(1) + a[0]);
    EXPECT_EQ(s.Row(97)[0], '"');  // row r starts with the r-th character
    EXPECT_EQ(DESCRIPTOR_DEFAULT_KEY.size(), 31u);
    for (char c : DESCRIPTOR_DEFAULT_KEY) EXPECT_TRUE(std::islower(static_cast<unsigned char>(c)));
}

TEST(DescriptorScrambler, TwiceGivesTheTextBackAndForeignCharactersDrop) {
    dsEncrypt s;
    s.SetKeyString(DESCRIPTOR_DEFAULT_KEY);
    std::mt19937 gen(7);
    for (int round = 0; round < 50; ++round) {
        std::string text;
        for (int i = 0; i < 200; ++i) text += s.Alphabet()[gen() % 97];
        EXPECT_EQ(s.Encrypt(s.Encrypt(text)), text);
    }
    // A key character outside the alphabet drops the text character it falls on, and so does a text
    // character outside it.
    s.SetKeyString("a\tb");
    EXPECT_EQ(s.Encrypt("xyz").size(), 2u);
    EXPECT_EQ(s.Encrypt(s.Encrypt("x")), "x");
    s.SetKeyString(DESCRIPTOR_DEFAULT_KEY);
    EXPECT_EQ(s.Encrypt("a\x01"
                        "b")
                  .size(),
              2u);
}
