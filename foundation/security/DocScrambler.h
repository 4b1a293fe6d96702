#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

// The document scrambler: a keystream of bytes combined with the data by exclusive or, so one
// operation both scrambles and descrambles. The method's parameter sets live in DocScrambler.cpp
// only, shared by every reader and writer of the system, and are frozen by known-answer tests
// (formats/tests/DocScramblerTest.cpp, scripts/keystream-check.py).

inline constexpr int SCRAMBLER_MAX_WORDS = 20;

// Header codes of the tagged binary format, which are also the scrambling methods.
inline constexpr int SCRAMBLE_NULL = 0;
inline constexpr int SCRAMBLE_2001 = 2001;
inline constexpr int SCRAMBLE_2002 = 2002;
inline constexpr int SCRAMBLE_2003 = 2003;
inline constexpr int SCRAMBLE_2011 = 2011;          // ".zemFR", collaboration request files, secure images
inline constexpr int SCRAMBLE_2012 = 2012;          // ".zemTK"
inline constexpr int SCRAMBLE_2013 = 2013;          // ".zemMU"
inline constexpr int SCRAMBLE_2099 = 2099;          // ".zemFA", signature object files: keyed by a key text
inline constexpr std::size_t SCRAMBLE_KEY_MIN = 8;  // the keyed method reads the first eight characters

// Keystream position and parameters. Byte p of a stream is combined with the low 8 bits of
// V0[p mod n] + floor(p / n) * D[p mod n].
struct ScramblerState {
    std::int32_t n = 0;  // words in use; 0 means no scrambling
    std::int32_t k = 0;  // the current word
    std::uint32_t V[SCRAMBLER_MAX_WORDS] = {};
    std::uint32_t D[SCRAMBLER_MAX_WORDS] = {};

    void Clear();
    void Apply(std::uint8_t* bytes, std::size_t length);
    void ApplyCopy(const std::uint8_t* source, std::uint8_t* destination, std::size_t length);
};

// Sets up the state for a method code (0 and the codes above); the keyed method takes its words
// from the key text, whatever its length (missing characters feed nothing). False for an unknown
// code, leaving the state without effect.
bool SetUpScramblerMethod(int code, std::string_view key, ScramblerState& state);

// The keystream of the scrambled line format ("TWENC" documents), which has no method code.
void SetUpLineFormatKeystream(ScramblerState& state);

// The method number of a four-character method text ("NULL", "2011", ...); -1 when it is none.
int ScramblerMethodFromText(std::string_view method);

class CDocScrambler {
public:
    CDocScrambler(const char* method, const char* key);
    ~CDocScrambler() = default;

    bool SelectMethod(const char* method, const char* key);
    void Apply(void* buffer, std::size_t length);
    bool IsActive() const { return m_state.n > 0; }

    // A fixed pairing of "0"-"9", "A"-"F" with sixteen lower-case letters outside "a"-"f"; its own
    // inverse, so applying it twice restores the buffer.
    static void SubstituteDigits(void* buffer, std::size_t length);

private:
    ScramblerState m_state;
};
