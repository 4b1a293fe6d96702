#pragma once

// Group 4 (ITU-T T.6) coding of one-bit rows, for the strips the PDF converter codes on several threads.
// Kit-internal.

#include <cstddef>
#include <cstdint>
#include <vector>

// Codes `count` rows of packed bits (most significant first, 1 = black) as one Group 4 strip, each row
// referred to the one before and the first to a white row, ended by EOFB and padded to a byte, as a TIFF
// strip of CCITT Group 4 coding with fill order 1 holds it.
void KitCodeGroup4Rows(const std::uint8_t* rows, std::size_t stride, int width, int count,
                       std::vector<std::uint8_t>& out);
