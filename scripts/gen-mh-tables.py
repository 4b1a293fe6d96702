#!/usr/bin/env python3
"""Generates imaging/decoders/MhTables.cpp: the Modified Huffman code words of ITU-T T.4 (Tables 2 and 3
and the extended make-up codes) and the nibble state table the fax reader decodes them with.

Code indices: 0-63 terminating codes (run = index), 64-90 make-up codes (run = 64 * (index - 63)),
91-103 extended make-up codes (run = 1792 + 64 * (index - 91)), 104 no code, 105 end of line,
106 a bit pattern that can no longer begin any code word.

The state table has one state per colour and proper prefix of that colour's code words (state 0 is white
with nothing pending). Each state has 16 entries of four bytes, indexed by the next four bits (most
significant first): first completed code, second completed code, next state, position value. The position
value is 0 with no code, the number of bits after the code with one, and 10 * (bits after the first code)
+ (bits after the second code) with two.

Run: scripts/gen-mh-tables.py > imaging/decoders/MhTables.cpp
"""

WHITE_TERMINATING = """
00110101 000111 0111 1000 1011 1100 1110 1111 10011 10100 00111 01000 001000 000011 110100 110101
101010 101011 0100111 0001100 0001000 0010111 0000011 0000100 0101000 0101011 0010011 0100100 0011000
00000010 00000011 00011010 00011011 00010010 00010011 00010100 00010101 00010110 00010111 00101000
00101001 00101010 00101011 00101100 00101101 00000100 00000101 00001010 00001011 01010010 01010011
01010100 01010101 00100100 00100101 01011000 01011001 01011010 01011011 01001010 01001011 00110010
00110011 00110100
""".split()

WHITE_MAKEUP = """
11011 10010 010111 0110111 00110110 00110111 01100100 01100101 01101000 01100111 011001100 011001101
011010010 011010011 011010100 011010101 011010110 011010111 011011000 011011001 011011010 011011011
010011000 010011001 010011010 011000 010011011
""".split()

BLACK_TERMINATING = """
0000110111 010 11 10 011 0011 0010 00011 000101 000100 0000100 0000101 0000111 00000100 00000111
000011000 0000010111 0000011000 0000001000 00001100111 00001101000 00001101100 00000110111 00000101000
00000010111 00000011000 000011001010 000011001011 000011001100 000011001101 000001101000 000001101001
000001101010 000001101011 000011010010 000011010011 000011010100 000011010101 000011010110 000011010111
000001101100 000001101101 000011011010 000011011011 000001010100 000001010101 000001010110 000001010111
000001100100 000001100101 000001010010 000001010011 000000100100 000000110111 000000111000 000000100111
000000101000 000001011000 000001011001 000000101011 000000101100 000001011010 000001100110 000001100111
""".split()

BLACK_MAKEUP = """
0000001111 000011001000 000011001001 000001011011 000000110011 000000110100 000000110101 0000001101100
0000001101101 0000001001010 0000001001011 0000001001100 0000001001101 0000001110010 0000001110011
0000001110100 0000001110101 0000001110110 0000001110111 0000001010010 0000001010011 0000001010100
0000001010101 0000001011010 0000001011011 0000001100100 0000001100101
""".split()

EXTENDED_MAKEUP = """
00000001000 00000001100 00000001101 000000010010 000000010011 000000010100 000000010101 000000010110
000000010111 000000011100 000000011101 000000011110 000000011111
""".split()

EOL = "000000000001"
NO_CODE, END_OF_LINE, DEAD = 104, 105, 106


def code_set(terminating, makeup):
    assert len(terminating) == 64 and len(makeup) == 27 and len(EXTENDED_MAKEUP) == 13
    codes = {}
    for index, word in enumerate(terminating + makeup + EXTENDED_MAKEUP):
        codes[word] = index
    codes[EOL] = END_OF_LINE
    words = list(codes)
    # A prefix code: no word begins another.
    for a in words:
        for b in words:
            assert a == b or not b.startswith(a), (a, b)
    return codes


def run_of(index):
    if index < 64:
        return index
    if index < 91:
        return 64 * (index - 63)
    return 1792 + 64 * (index - 91)


COLOURS = [code_set(WHITE_TERMINATING, WHITE_MAKEUP), code_set(BLACK_TERMINATING, BLACK_MAKEUP)]


def prefixes(codes):
    found = {""}
    for word in codes:
        for i in range(1, len(word)):
            found.add(word[:i])
    return sorted(found, key=lambda p: (len(p), p))


STATES = [(0, p) for p in prefixes(COLOURS[0])] + [(1, p) for p in prefixes(COLOURS[1])]
STATE_ID = {s: i for i, s in enumerate(STATES)}
assert STATES[0] == (0, "")
assert len(STATES) <= 256


def feed(state, nibble):
    colour, pending = STATES[state]
    codes = COLOURS[colour]
    done = []  # (code index, bits of the nibble that follow it)
    bits = format(nibble, "04b")
    for i, bit in enumerate(bits):
        pending += bit
        left = 3 - i
        if pending in codes:
            index = codes[pending]
            done.append((index, left))
            if index == END_OF_LINE:
                colour = 0
            elif index < 64:
                colour ^= 1
            pending = ""
            codes = COLOURS[colour]
        elif not any(word.startswith(pending) for word in codes):
            done.append((DEAD, left))
            colour, pending = 0, ""
            break
    assert len(done) <= 2
    first = done[0][0] if done else NO_CODE
    second = done[1][0] if len(done) > 1 else NO_CODE
    if not done:
        position = 0
    elif len(done) == 1:
        position = done[0][1]
    else:
        position = 10 * done[0][1] + done[1][1]
    return first, second, STATE_ID[(colour, pending)], position


def main():
    out = []
    out.append("// Generated by scripts/gen-mh-tables.py from the ITU-T T.4 code tables. Do not edit.")
    out.append("// clang-format off")
    out.append('#include "imaging/decoders/MhTables.h"')
    out.append("")
    out.append("const int kMhStateCount = %d;" % len(STATES))
    out.append("const uint8_t kMhBlackStart = %d;" % STATE_ID[(1, "")])
    out.append("")
    out.append("const int32_t kMhRunTable[104] = {")
    runs = [str(run_of(i)) for i in range(104)]
    for i in range(0, 104, 16):
        out.append("    " + ", ".join(runs[i:i + 16]) + ",")
    out.append("};")
    out.append("")
    out.append("const uint8_t kMhStateTable[%d][16][4] = {" % len(STATES))
    for state, (colour, pending) in enumerate(STATES):
        entries = ", ".join("{%d, %d, %d, %d}" % feed(state, n) for n in range(16))
        out.append("    {%s},  // %s '%s'" % (entries, "black" if colour else "white", pending))
    out.append("};")
    out.append("")
    for name, colour in (("kT4WhiteCodes", 0), ("kT4BlackCodes", 1)):
        codes = COLOURS[colour]
        out.append("const T4Code %s[%d] = {" % (name, len(codes)))
        for word, index in codes.items():
            out.append("    {0x%04x, %d, %d},  // %s" % (int(word, 2), len(word), index, word))
        out.append("};")
        out.append("")
    out.append("const int kT4WhiteCodeCount = %d;" % len(COLOURS[0]))
    out.append("const int kT4BlackCodeCount = %d;" % len(COLOURS[1]))
    print("\n".join(out))


if __name__ == "__main__":
    main()
