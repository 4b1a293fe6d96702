#pragma once

// Rows of bits made from change positions: a bit flipped at every change, then every bit made the parity of
// the flips up to it, so that it holds its pixel's colour.

#include <cstdint>

// The running parity of a word's bits, from its lowest bit up (the carry from the word before is the
// caller's).
inline uint64_t RunningParity(uint64_t x) {
    x ^= x << 1;
    x ^= x << 2;
    x ^= x << 4;
    x ^= x << 8;
    x ^= x << 16;
    x ^= x << 32;
    return x;
}
