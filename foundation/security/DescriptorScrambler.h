#pragma once

#include <string>
#include <string_view>

// The text scrambler of distribution descriptors: each character is replaced through an alphabet of 97
// characters under a cycling key, and the same operation with the same key gives the text back. The
// alphabet's order and the key are this system's own values, kept here only and frozen by known-answer
// tests (formats/tests/DescriptorScramblerTest.cpp); descriptors scrambled with other values cannot be
// read. The scrambling hides nothing from anyone who has the program: descriptors are untrusted input.

// The 94 fixed characters in this system's order (digits, letters, the blank and 31 punctuation marks).
inline constexpr std::string_view DESCRIPTOR_FIXED_CHARACTERS =
    "iWB}dT9,Dkqt~\\7K1%U[x*XhY?gb].Z= P><r3(&Clz_|JQ:)pjH@S/^RfE$s`2-cInovw0V{eu;y'#N!L85F4mMA6OG+a";
// The key the distribution service scrambles with: the default of the service's "DescriptorKey" setting.
inline constexpr std::string_view DESCRIPTOR_DEFAULT_KEY = "abstwrmmiumfrfskixjdpnpzmjjsjvw";

class dsEncrypt {
public:
    dsEncrypt();

    // The 97 characters: the fixed ones, then carriage return, line feed and the double quote.
    const std::string& Alphabet() const { return m_alphabet; }
    // Row r (1 to 97): the alphabet turned left by r - 1 places.
    std::string Row(int r) const;

    void SetKeyString(std::string_view key) { m_key = key; }
    // Scrambles a clear text and unscrambles a scrambled one. A text character outside the alphabet, or one
    // that meets a key character outside it, is dropped.
    std::string Encrypt(std::string_view text) const;

private:
    std::string m_alphabet;
    std::string m_key;
};
