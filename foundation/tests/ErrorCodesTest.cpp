/*
 * Checks that listed error codes give their fixed text, other codes their number, and that the
 * buffer form cuts and terminates.
 */
#include <gtest/gtest.h>

#include "foundation/ErrorCodes.h"

#include <cstring>

TEST(ErrorCodeText, KnownAndNumericTexts) {
    struct Case { ZV_ERR code; const char* text; } cases[] = {
        {0, "Success"},
        {0xE0000001, "Wrong value for argument"},
        {0xE0000004, "Functionality is not supported"},
        {0xE0010005, "File is corrupt or format is unsupported"},
        {0xE0000007, "-536870905 (0xe0000007)"},
        {0xE0010006, "-536805370 (0xe0010006)"},
        {0xE0020001, "-536739839 (0xe0020001)"},
        {5, "5 (0x00000005)"},
    };
    // Unlisted codes show as signed 32-bit decimal, then hex: 0xE0000007 is 3758096391, less
    // 4294967296 gives -536870905.
    for (const auto& c : cases) EXPECT_EQ(ErrorCodeText(c.code), c.text) << std::hex << c.code;
}

TEST(ErrorCodeText, CutsToTheBufferAndTerminates) {
    char buffer[6];
    std::memset(buffer, 'x', sizeof buffer);
    EXPECT_STREQ(ErrorCodeText(0xE0010002, buffer, sizeof buffer), "File ");
    char one[1] = {'x'};
    EXPECT_STREQ(ErrorCodeText(0, one, 1), "");
}
