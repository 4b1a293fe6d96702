// Drawing into kit bitmaps through a device context: the pixels change where the drawing falls and nowhere
// else, and the bitmap keeps its depth; a one-bit page loaded from a TIFF made by tiffcp comes out of the
// drawing and a Group 4 save as one-bit Group 4 again, as tiffinfo reads it.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/kits/ImageKit.h"
#include "platform/testing/TestEnvironment.h"
#include "platform/ui/Fonts.h"
#include "platform/ui/KitBitmapDC.h"

namespace fs = std::filesystem;

namespace {

using zem::testing::Quote;
using zem::testing::Tool;

// An 8-bit bitmap with a palette of its own: white, red, blue and a dark green.
CKitBitmap PaletteBitmap(int w, int h) {
    const int stride = (w + 3) / 4 * 4;
    std::vector<std::uint8_t> dib(40 + 4 * 4 + static_cast<std::size_t>(stride) * h, 0);
    dib[0] = 40;
    dib[4] = static_cast<std::uint8_t>(w);
    dib[8] = static_cast<std::uint8_t>(h);
    dib[12] = 1;
    dib[14] = 8;
    dib[32] = 4;
    const std::uint8_t table[4][4] = {{255, 255, 255, 0}, {0, 0, 255, 0}, {255, 0, 0, 0}, {0, 80, 0, 0}};
    std::memcpy(dib.data() + 40, table, sizeof table);
    std::fill(dib.begin() + 56, dib.begin() + 56 + stride, 2);  // the bottom row blue
    CKitBitmap bitmap;
    EXPECT_EQ(bitmap.FromPackedDib(dib.data(), dib.size()), KIT_SUCCESS);
    return bitmap;
}

}  // namespace

TEST(KitBitmapDC, ARectangleLandsInThePixelsAtEveryDepthAndTheDepthStays) {
    const int w = 41, h = 30;
    for (int depth : {1, 8, 24, 0}) {
        SCOPED_TRACE(depth);
        CKitBitmap bitmap;
        if (depth == 0)
            bitmap = PaletteBitmap(w, h);
        else
            ASSERT_EQ(bitmap.Create(w, h, depth), KIT_SUCCESS);
        const int bits = bitmap.GetBitsPerPixel();
        const std::uint32_t bottomLeft = bitmap.GetPixelColor(0, h - 1);
        {
            CKitBitmapDC dc(bitmap);
            ASSERT_TRUE(dc.IsValid());
            dc.FillSolidRect(CRect(10, 5, 20, 15), RGB(0, 0, 0));
            if (bits > 1) dc.FillSolidRect(CRect(30, 5, 35, 10), RGB(250, 0, 0));  // red, or its grey
        }
        EXPECT_EQ(bitmap.GetBitsPerPixel(), bits);
        int wrong = 0;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                std::uint32_t want = y == h - 1 ? bottomLeft : 0xFFFFFFu;
                if (x >= 10 && x < 20 && y >= 5 && y < 15) want = 0;
                if (bits > 1 && x >= 30 && x < 35 && y >= 5 && y < 10)
                    want = bits == 24 ? 0xFA0000u : depth == 8 ? bitmap.GetPixelColor(30, 5) : 0xFF0000u;
                wrong += bitmap.GetPixelColor(x, y) != want;
            }
        EXPECT_EQ(wrong, 0);
        if (depth == 8) {
            const std::uint32_t grey = bitmap.GetPixelColor(30, 5);
            EXPECT_EQ(grey >> 16, grey & 0xFF);  // grey of the red: one level in each of the three
            EXPECT_GT(grey & 0xFF, 40u);
            EXPECT_LT(grey & 0xFF, 110u);
        }
    }
    CKitBitmap empty;
    CKitBitmapDC nothing(empty);
    EXPECT_FALSE(nothing.IsValid());
    EXPECT_FALSE(nothing.LineTo(5, 5));
}

TEST(KitBitmapDC, TextAndLinesDrawnOnPageTwoOfATiffcpFileAreSavedAsOneBitGroup4) {
    const fs::path folder = zem::testing::TestEnvironment::TempFolder();
    const int w = 400, h = 200;
    const std::size_t stride = (w + 7) / 8;
    std::vector<std::uint8_t> first(stride * h, 0), second(stride * h, 0);
    for (int x = 0; x < w; ++x) second[(h - 1) * stride + x / 8] |= static_cast<std::uint8_t>(0x80 >> (x % 8));
    const fs::path a = folder / "a.tif", b = folder / "b.tif", both = folder / "both.tif";
    ASSERT_EQ(KitWriteG4Tiff(a.string(), w, h, 200, 200, first.data(), stride), KIT_SUCCESS);
    ASSERT_EQ(KitWriteG4Tiff(b.string(), w, h, 200, 200, second.data(), stride), KIT_SUCCESS);
    Tool("tiffcp -c g4 " + Quote(a) + " " + Quote(b) + " " + Quote(both));
    ASSERT_NE(Tool("tiffinfo " + Quote(both)).find("TIFF Directory at offset"), std::string::npos);

    CKitBitmap page;
    ASSERT_EQ(page.Load(both.string(), 2), KIT_SUCCESS);
    ASSERT_EQ(page.GetBitsPerPixel(), 1);
    ASSERT_EQ(page.GetPixelColor(0, h - 1), 0u);  // page 2's bottom line
    {
        CKitBitmapDC dc(page);
        CFont font;
        font.CreateFont(-60, 0, 0, 0, FW_BOLD, false, false, false, "DejaVu Sans");
        dc.SelectObject(font);
        dc.SetBkMode(TRANSPARENT);
        dc.SetTextColor(RGB(0, 0, 0));
        dc.TextOut(20, 20, "APPROVED");
        dc.SelectObject(CPen(PS_SOLID, 1, RGB(0, 0, 0)));
        dc.MoveTo(0, 150);
        dc.LineTo(w, 150);
    }
    const fs::path saved = folder / "branded.tif";
    ASSERT_EQ(page.SaveG4Tiff(saved.string()), KIT_SUCCESS);
    const std::string info = Tool("tiffinfo " + Quote(saved));
    EXPECT_NE(info.find("Bits/Sample: 1"), std::string::npos) << info;
    EXPECT_NE(info.find("CCITT Group 4"), std::string::npos) << info;

    CKitBitmap back;
    ASSERT_EQ(back.Load(saved.string()), KIT_SUCCESS);
    ASSERT_EQ(back.GetBitsPerPixel(), 1);
    int text = 0, stray = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const bool black = back.GetPixelColor(x, y) == 0;
            if (y == 150 || y == h - 1) {
                stray += !black;  // the line drawn and the page's own line, whole
            } else if (y >= 15 && y < 100 && x >= 15 && x < 390) {
                text += black;
            } else {
                stray += black;
            }
        }
    EXPECT_GT(text, 1000);  // eight bold letters 60 pixels high
    EXPECT_EQ(stray, 0);
}
