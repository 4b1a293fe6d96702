/*
 * Takes one text file through opening, formatted printing and appending, then reads the bytes
 * back. The steps share that file, so their order counts: the first open needs it absent, and the
 * later checks build on what was written before.
 */
#include "imaging/input/PlixFiles.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/testing/TestEnvironment.h"

using zem::testing::TestEnvironment;

TEST(InputPlixFiles, ModesPrintingAndAppending) {
    std::string path = (TestEnvironment::TempFolder() / "notes.txt").string();
    EXPECT_EQ(PlixOpenFile(path.c_str(), "rb"), nullptr);  // reading does not create
    EXPECT_EQ(PlixOpenFile(path.c_str(), "xb"), nullptr);
    FILE* f = PlixOpenFile(path.c_str(), "wt");
    ASSERT_NE(f, nullptr);
    // The result counts characters: 4 + 1 + 1 for "page 3" and 1 for the newline.
    EXPECT_EQ(PlixPrintToFile(f, "%s %d\n", "page", 3), 7);
    std::string longText(400, 'x');
    EXPECT_EQ(PlixPrintToFile(f, "%s", longText.c_str()), 299);  // cut to the 300-character buffer
    std::fclose(f);
    PlixAppendToFile(path.c_str(), "!");
    PlixAppendToFile("", "ignored");
    EXPECT_EQ(zem::testing::ReadFile(path), "page 3\n" + std::string(299, 'x') + "!");
    f = PlixOpenFile(path.c_str(), "a");
    ASSERT_NE(f, nullptr);
    std::fputs("?", f);
    std::fclose(f);
    EXPECT_EQ(zem::testing::ReadFile(path).back(), '?');
}
