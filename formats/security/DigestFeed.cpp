/*
 * Feeds text, integers and doubles to a running CSha1 in a byte order set by shifts, so a value
 * gives the same digest on little- and big-endian hosts.
 */
#include "formats/security/DigestFeed.h"

#include <cstring>

void HashBytes(CSha1& digest, const void* bytes, std::size_t count) {
    digest.Update(bytes, count);
}

void HashString(CSha1& digest, const std::string& text) {
    digest.Update(text.data(), text.size());
}

void HashInt32(CSha1& digest, std::uint32_t value) {
    // Lowest byte first: 0x01020304 goes in as 04 03 02 01.
    const unsigned char b[4] = {static_cast<unsigned char>(value), static_cast<unsigned char>(value >> 8),
                                static_cast<unsigned char>(value >> 16),
                                static_cast<unsigned char>(value >> 24)};
    digest.Update(b, 4);
}

void HashInt64(CSha1& digest, std::uint64_t value) {
    unsigned char b[8];
    for (int i = 0; i < 8; ++i) b[i] = static_cast<unsigned char>(value >> (8 * i));
    digest.Update(b, 8);
}

void HashInt64(CSha1& digest, std::int64_t value) {
    HashInt64(digest, static_cast<std::uint64_t>(value));
}

void HashInt64(CSha1& digest, double value) {
    std::uint64_t bits;
    // Hashes the bit pattern, not the number: a cast would turn 1.5 into 1.
    std::memcpy(&bits, &value, sizeof bits);
    HashInt64(digest, bits);
}
