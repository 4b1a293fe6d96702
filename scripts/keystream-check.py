#!/usr/bin/env python3
"""A second, independent implementation of the document scrambler's keystream.

Prints known-answer vectors: for each method, the keystream bytes at stream positions 0-31 and
1000-1015 (the bytes that scramble a run of zeros). formats/tests/DocScramblerTest.cpp holds the
same vectors; when the two disagree, one of the implementations has changed a frozen parameter.

    scripts/keystream-check.py            print the vectors
    scripts/keystream-check.py --check F  compare with the lines of file F (exit 1 on a difference)
    scripts/keystream-check.py --twenc IN OUT
                                          scramble the text of a line-format document IN as a "TWENC"
                                          file OUT (its first five bytes stay plain)
    scripts/keystream-check.py --zsd TIFF KEY WORD OUT
                                          build a secured page image OUT from the file TIFF byte by byte:
                                          "zx", the stored key (digit substitution, then method 2011), and
                                          the constraint block ("%08x" of WORD, filler, "0") with the image,
                                          scrambled as one payload by method 2099 under KEY
"""
import sys

FIXED = {
    "2001": ([0x1381FF4B, 0x707C0CEC, 0x346FC182, 0xC037C489, 0x8D27D1FC],
             [0x870B2499, 0xA0E180E7, 0xCB2A3FBF, 0xEA58FC97, 0xB9FAA873]),
    "2002": ([0x7F191B52, 0xD9DB516E, 0x79FF9B0D, 0x288785AD, 0x9DFC26B6, 0x402350CA, 0x0FD5DBFC],
             [0x9AC3D649, 0xE4E78609, 0xAB268205, 0x0CF97A0B, 0x76B7D8EF, 0x80D4820F, 0xDAC9D625]),
    "2003": ([0x4EF5BF75, 0xC6F0510A, 0xFF89B63E, 0x932E4BB1, 0x6940181B, 0xB99AB8D7],
             [0xE87CE2B1, 0x50606689, 0x085CAAC5, 0xA46ED0AB, 0xA85ACFAB, 0xD3183E97]),
    "2011": ([0x6E6305E5, 0x93B526F7, 0x6FBE884E, 0xFC84AFC4, 0x236083E4, 0xD47C7843],
             [0x9B6DC07F, 0x587966BB, 0x21BE320F, 0x25C2A74F, 0x7021E22F, 0x7C1A9347]),
    "2012": ([0x317A455D, 0x8BE2CD97, 0xB1D94F52, 0xF8DBE67E, 0xDDE999B9],
             [0xC3407D6B, 0xB74E4203, 0x90B7012B, 0xC13CF10F, 0x6AAF9B43]),
    "2013": ([0x0DC82F3B, 0x1C0152E1, 0x1AA09A3F, 0x776FD5D9, 0x3AFF5A7B, 0x9ACD6C41, 0x3728612B],
             [0xF76C5CDB, 0x84D35DEB, 0xBB9E8FBF, 0xCE2E686B, 0x626B9B85, 0x1A0089F5, 0x5CEDE451]),
    # The line format's "TWENC" documents.
    "TWENC": ([0x03F4F21C, 0xF661C819, 0xFA7C9111, 0x442F5382],
              [0x07381DA3, 0x1F032F4C, 0xD7037845, 0xB19B2E15]),
}

# Keyed method 2099: (word list, index, key positions) and the four fixed words.
KEY_PIECES = [("V", 0, "012"), ("V", 1, "34"), ("V", 2, "567"), ("V", 3, "12"), ("V", 4, "456"),
              ("D", 0, "07"), ("D", 1, "234"), ("D", 2, "6"), ("D", 4, "35"), ("D", 6, "147")]
KEYED_FIXED = {("V", 5): 0xD25FF89B, ("V", 6): 0x0A882F6B, ("D", 3): 0x0B797D3D, ("D", 5): 0x910C020D}

SUBSTITUTION = ("0123456789ABCDEF", "wtokvjznmqyxgsir")


def hex_value(text):
    value = 0
    for c in text.upper():
        digit = "0123456789ABCDEF".find(c)  # -1 for anything else, as the text helpers do
        value = (value * 16 + digit) & 0xFFFFFFFF
    return value


def parameters(method, key=""):
    if method in FIXED:
        return FIXED[method]
    if method != "2099":
        raise ValueError(method)
    words = {"V": [0] * 7, "D": [0] * 7}
    for (name, index), value in KEYED_FIXED.items():
        words[name][index] = value
    for name, index, positions in KEY_PIECES:
        words[name][index] = hex_value("".join(key[int(p)] for p in positions if int(p) < len(key)))
    return words["V"], words["D"]


def keystream_byte(v0, d, p):
    # Closed form of the running sum: no shared state with the C++ loop.
    n = len(v0)
    return (v0[p % n] + (p // n) * d[p % n]) & 0xFF


def vectors():
    cases = [(m, "") for m in sorted(FIXED)] + [("2099", "3FA9C07D"), ("2099", "3FA9C07DEE12")]
    for method, key in cases:
        v0, d = parameters(method, key)
        head = bytes(keystream_byte(v0, d, p) for p in range(32)).hex()
        tail = bytes(keystream_byte(v0, d, p) for p in range(1000, 1016)).hex()
        yield f"{method} {key or '-'} {head} {tail}"
    digits = "0123456789ABCDEF"
    yield "substitute " + digits + " " + digits.translate(str.maketrans(*SUBSTITUTION))


def scramble_twenc(source, target):
    with open(source, "rb") as f:
        data = f.read()
    v0, d = parameters("TWENC")
    body = bytes(b ^ keystream_byte(v0, d, p) for p, b in enumerate(data[5:]))
    with open(target, "wb") as f:
        f.write(b"TWENC" + body)
    return 0


def scramble(data, method, key=""):
    v0, d = parameters(method, key)
    return bytes(b ^ keystream_byte(v0, d, p) for p, b in enumerate(data))


def make_zsd(source, key, word, target):
    with open(source, "rb") as f:
        image = f.read()
    stored = scramble(key.translate(str.maketrans(*SUBSTITUTION)).encode("ascii"), "2011")
    block = (f"{int(word, 0):08x}" + "0" * 119 + "0").encode("ascii")
    with open(target, "wb") as f:
        f.write(b"zx" + stored + scramble(block + image, "2099", key))
    return 0


def main():
    if len(sys.argv) == 6 and sys.argv[1] == "--zsd":
        return make_zsd(sys.argv[2], sys.argv[3], sys.argv[4], sys.argv[5])
    if len(sys.argv) == 4 and sys.argv[1] == "--twenc":
        return scramble_twenc(sys.argv[2], sys.argv[3])
    lines = list(vectors())
    if len(sys.argv) == 3 and sys.argv[1] == "--check":
        with open(sys.argv[2]) as f:
            theirs = [line.strip() for line in f if line.strip()]
        if theirs != lines:
            for ours, other in zip(lines, theirs):
                if ours != other:
                    print(f"differs:\n  python {ours}\n  other  {other}")
            if len(theirs) != len(lines):
                print(f"line counts differ: {len(lines)} and {len(theirs)}")
            return 1
        print("keystream vectors agree")
        return 0
    print("\n".join(lines))
    return 0


if __name__ == "__main__":
    sys.exit(main())
