#include "foundation/security/DocScrambler.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string>

namespace {

struct FixedSet {
    int code;
    int n;
    std::uint32_t V[7];
    std::uint32_t D[7];
};

// Chosen once for this system. Changing any word makes every scrambled file unreadable.
constexpr FixedSet kFixedSets[] = {
    {2001,
     5,
     {0x1381FF4B, 0x707C0CEC, 0x346FC182, 0xC037C489, 0x8D27D1FC},
     {0x870B2499, 0xA0E180E7, 0xCB2A3FBF, 0xEA58FC97, 0xB9FAA873}},
    {2002,
     7,
     {0x7F191B52, 0xD9DB516E, 0x79FF9B0D, 0x288785AD, 0x9DFC26B6, 0x402350CA, 0x0FD5DBFC},
     {0x9AC3D649, 0xE4E78609, 0xAB268205, 0x0CF97A0B, 0x76B7D8EF, 0x80D4820F, 0xDAC9D625}},
    {2003,
     6,
     {0x4EF5BF75, 0xC6F0510A, 0xFF89B63E, 0x932E4BB1, 0x6940181B, 0xB99AB8D7},
     {0xE87CE2B1, 0x50606689, 0x085CAAC5, 0xA46ED0AB, 0xA85ACFAB, 0xD3183E97}},
    {2011,
     6,
     {0x6E6305E5, 0x93B526F7, 0x6FBE884E, 0xFC84AFC4, 0x236083E4, 0xD47C7843},
     {0x9B6DC07F, 0x587966BB, 0x21BE320F, 0x25C2A74F, 0x7021E22F, 0x7C1A9347}},
    {2012,
     5,
     {0x317A455D, 0x8BE2CD97, 0xB1D94F52, 0xF8DBE67E, 0xDDE999B9},
     {0xC3407D6B, 0xB74E4203, 0x90B7012B, 0xC13CF10F, 0x6AAF9B43}},
    {2013,
     7,
     {0x0DC82F3B, 0x1C0152E1, 0x1AA09A3F, 0x776FD5D9, 0x3AFF5A7B, 0x9ACD6C41, 0x3728612B},
     {0xF76C5CDB, 0x84D35DEB, 0xBB9E8FBF, 0xCE2E686B, 0x626B9B85, 0x1A0089F5, 0x5CEDE451}},
};

// The keystream of scrambled line-format documents ("TWENC"): four words, the same for reading and
// writing.
constexpr std::uint32_t kLineFormatV[4] = {0x03F4F21C, 0xF661C819, 0xFA7C9111, 0x442F5382};
constexpr std::uint32_t kLineFormatD[4] = {0x07381DA3, 0x1F032F4C, 0xD7037845, 0xB19B2E15};

// The keyed method's four fixed words.
constexpr std::uint32_t kKeyedV5 = 0xD25FF89B;
constexpr std::uint32_t kKeyedV6 = 0x0A882F6B;
constexpr std::uint32_t kKeyedD3 = 0x0B797D3D;
constexpr std::uint32_t kKeyedD5 = 0x910C020D;

// Which characters of the key (positions 0-7) feed each keyed word, in order.
struct KeyPiece {
    bool isV;
    int word;
    const char* positions;
};
constexpr KeyPiece kKeyPieces[] = {
    {true, 0, "012"}, {true, 1, "34"},   {true, 2, "567"}, {true, 3, "12"},  {true, 4, "456"},
    {false, 0, "07"}, {false, 1, "234"}, {false, 2, "6"},  {false, 4, "35"}, {false, 6, "147"},
};

constexpr char kDigits[] = "0123456789ABCDEF";
constexpr char kLetters[] = "wtokvjznmqyxgsir";

// Same rule as the text helpers' hexadecimal reading: a character that is not a hex digit counts
// as -1, and the value wraps at 32 bits.
std::uint32_t HexValueOf(const std::string& text) {
    std::uint32_t value = 0;
    for (char c : text) {
        int digit = -1;
        if (c >= '0' && c <= '9')
            digit = c - '0';
        else if (c >= 'A' && c <= 'F')
            digit = c - 'A' + 10;
        else if (c >= 'a' && c <= 'f')
            digit = c - 'a' + 10;
        value = value * 16u + static_cast<std::uint32_t>(digit);
    }
    return value;
}

}  // namespace

void ScramblerState::Clear() {
    n = 0;
    k = 0;
    std::fill(std::begin(V), std::end(V), 0u);
    std::fill(std::begin(D), std::end(D), 0u);
}

void ScramblerState::Apply(std::uint8_t* bytes, std::size_t length) {
    ApplyCopy(bytes, bytes, length);
}

void ScramblerState::ApplyCopy(const std::uint8_t* source, std::uint8_t* destination, std::size_t length) {
    if (n <= 0) {
        if (source != destination && length > 0) std::memmove(destination, source, length);
        return;
    }
    // The words are worked on in locals: the output may not alias them, so they stay in registers.
    std::uint32_t v[SCRAMBLER_MAX_WORDS], d[SCRAMBLER_MAX_WORDS];
    std::copy(V, V + n, v);
    std::copy(D, D + n, d);
    std::int32_t word = k;
    std::size_t i = 0;
    // Up to the start of a round, then whole rounds of n bytes, then the rest.
    for (; i < length && word != 0; ++i) {
        destination[i] = static_cast<std::uint8_t>(source[i] ^ (v[word] & 0xFFu));
        v[word] += d[word];
        if (++word == n) word = 0;
    }
    const std::size_t rounds = (length - i) / static_cast<std::size_t>(n);
    for (std::size_t r = 0; r < rounds; ++r, i += static_cast<std::size_t>(n)) {
        for (std::int32_t j = 0; j < n; ++j) {
            destination[i + static_cast<std::size_t>(j)] =
                static_cast<std::uint8_t>(source[i + static_cast<std::size_t>(j)] ^ (v[j] & 0xFFu));
            v[j] += d[j];
        }
    }
    for (; i < length; ++i) {
        destination[i] = static_cast<std::uint8_t>(source[i] ^ (v[word] & 0xFFu));
        v[word] += d[word];
        if (++word == n) word = 0;
    }
    std::copy(v, v + n, V);
    k = word;
}

bool SetUpScramblerMethod(int code, std::string_view key, ScramblerState& state) {
    state.Clear();
    if (code == SCRAMBLE_NULL) return true;
    for (const FixedSet& set : kFixedSets) {
        if (set.code != code) continue;
        state.n = set.n;
        std::copy(set.V, set.V + set.n, state.V);
        std::copy(set.D, set.D + set.n, state.D);
        return true;
    }
    if (code != SCRAMBLE_2099) return false;
    for (const KeyPiece& piece : kKeyPieces) {
        std::string text;
        for (const char* p = piece.positions; *p; ++p) {
            std::size_t at = static_cast<std::size_t>(*p - '0');
            if (at < key.size()) text += key[at];
        }
        (piece.isV ? state.V : state.D)[piece.word] = HexValueOf(text);
    }
    state.V[5] = kKeyedV5;
    state.V[6] = kKeyedV6;
    state.D[3] = kKeyedD3;
    state.D[5] = kKeyedD5;
    state.n = 7;
    return true;
}

void SetUpLineFormatKeystream(ScramblerState& state) {
    state.Clear();
    state.n = 4;
    std::copy(std::begin(kLineFormatV), std::end(kLineFormatV), state.V);
    std::copy(std::begin(kLineFormatD), std::end(kLineFormatD), state.D);
}

int ScramblerMethodFromText(std::string_view method) {
    static constexpr std::pair<std::string_view, int> kNames[] = {
        {"NULL", SCRAMBLE_NULL}, {"2001", SCRAMBLE_2001}, {"2002", SCRAMBLE_2002}, {"2003", SCRAMBLE_2003},
        {"2011", SCRAMBLE_2011}, {"2012", SCRAMBLE_2012}, {"2013", SCRAMBLE_2013}, {"2099", SCRAMBLE_2099},
    };
    for (const auto& [name, code] : kNames)
        if (name == method) return code;
    return -1;
}

CDocScrambler::CDocScrambler(const char* method, const char* key) {
    SelectMethod(method, key);
}

bool CDocScrambler::SelectMethod(const char* method, const char* key) {
    m_state.Clear();
    int code = ScramblerMethodFromText(method ? method : "");
    if (code < 0) return false;
    return SetUpScramblerMethod(code, key ? key : "", m_state);
}

void CDocScrambler::Apply(void* buffer, std::size_t length) {
    if (buffer) m_state.Apply(static_cast<std::uint8_t*>(buffer), length);
}

void CDocScrambler::SubstituteDigits(void* buffer, std::size_t length) {
    static const auto table = [] {
        std::array<std::uint8_t, 256> t{};
        for (int i = 0; i < 256; ++i) t[i] = static_cast<std::uint8_t>(i);
        for (int i = 0; i < 16; ++i) {
            auto digit = static_cast<std::uint8_t>(kDigits[i]);
            auto letter = static_cast<std::uint8_t>(kLetters[i]);
            t[digit] = letter;
            t[letter] = digit;
        }
        return t;
    }();
    if (!buffer) return;
    auto* bytes = static_cast<std::uint8_t*>(buffer);
    for (std::size_t i = 0; i < length; ++i) bytes[i] = table[bytes[i]];
}
