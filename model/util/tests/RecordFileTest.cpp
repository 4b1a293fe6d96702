/*
 * These tests write small files and read them back through CRecordFile as lines, delimited tokens
 * or single characters. ReadLine also decides which fields GetField returns: a fixed-format card
 * replaces fields 1 to 10, while free and wide formats change only field 0, the whole line. All
 * readers share one position and one end-of-file flag, so the order of calls in a test matters.
 * The text is loaded at the first ReadLine or ReadToken, from wherever the file then stands, and
 * Reset starts again from that loaded text.
 */
#include "model/util/RecordFile.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/testing/TestEnvironment.h"

namespace {

using zem::testing::TestEnvironment;

// Opens a record file on the given bytes.
class RecordFileTest : public ::testing::Test {
protected:
    void OpenWith(const std::string& bytes) {
        path_ = zem::testing::WriteFile(TestEnvironment::TempFolder() / "records.txt", bytes).string();
        ASSERT_TRUE(file_.Open(path_.c_str(), CFile::modeRead));
    }

    std::string path_;
    CRecordFile file_;
};

TEST_F(RecordFileTest, CardLineIsCutIntoTenFields) {
    // The line has 43 characters, so 40 blanks bring it to 83. Fields are eight columns wide and
    // keep their blanks: field 6 is columns 41-48, "3.0" plus five blanks. Field 10, columns
    // 73-80, is the exception, since a blank one comes back empty.
    OpenWith("CARD    1       0       1.0     2.0     3.0\n");
    file_.ReadLine();
    const char* expected[] = {"CARD    ", "1       ", "0       ", "1.0     ", "2.0     ",
                              "3.0     ", "        ", "        ", "        ", ""};
    for (int k = 1; k <= 10; ++k) EXPECT_EQ(file_.GetField(k), expected[k - 1]) << k;
    EXPECT_EQ(file_.GetField(0).GetLength(), 83);  // padded by 40 blanks
}

TEST_F(RecordFileTest, FreeAndWideFormatsKeepThePreviousFields) {
    // 16 characters and 64 blanks fill exactly 80 columns, so the tail starts at column 81.
    const std::string card = "GRID    7       " + std::string(64, ' ') + "tail beyond column 80";
    OpenWith(card + "\nCARD,1,,1.0,2.0,3.0\nGRID*   9\n*STAR   5\n");

    file_.ReadLine();
    EXPECT_EQ(file_.GetField(1), "GRID    ");
    EXPECT_EQ(file_.GetField(2), "7       ");
    EXPECT_EQ(file_.GetField(10), "");  // columns 73-80 are blank; what follows is not a field

    EXPECT_EQ(file_.ReadLine(), "CARD,1,,1.0,2.0,3.0" + std::string(80, ' '));
    EXPECT_EQ(file_.GetField(0), "CARD,1,,1.0,2.0,3.0" + std::string(80, ' '));
    EXPECT_EQ(file_.GetField(1), "GRID    ");
    EXPECT_EQ(file_.GetField(2), "7       ");

    file_.ReadLine();  // an asterisk after the first column: wide format
    EXPECT_EQ(file_.GetField(2), "7       ");

    file_.ReadLine();  // an asterisk in the first column is part of a card
    EXPECT_EQ(file_.GetField(1), "*STAR   ");
    EXPECT_EQ(file_.GetField(2), "5       ");
}

// A pair in either order, "\r\n" or "\n\r", is one break, and a lone "\r" or "\n" is one too. A
// break at the end of the file is followed by one more, empty line, and even an empty file yields
// one line before end of file.
TEST_F(RecordFileTest, LineBreaks) {
    struct {
        const char* bytes;
        std::vector<std::string> lines;
    } cases[] = {
        {"a\r\nb", {"a", "b"}},         {"a\n\rb", {"a", "b"}}, {"a\rb\nc", {"a", "b", "c"}},
        {"a\r\n\r\nb", {"a", "", "b"}}, {"a\n", {"a", ""}},     {"", {""}},
    };
    for (const auto& c : cases) {
        // End of file is state of the object, so each case starts with a new one.
        CRecordFile fresh;
        path_ = zem::testing::WriteFile(TestEnvironment::TempFolder() / "breaks.txt", c.bytes).string();
        ASSERT_TRUE(fresh.Open(path_.c_str(), CFile::modeRead));
        std::vector<std::string> lines;
        while (!fresh.IsEof()) lines.push_back(fresh.ReadLine().TrimRight().c_str());
        EXPECT_EQ(lines, c.lines) << c.bytes;
    }
}

TEST_F(RecordFileTest, LastLineSetsEndOfFile) {
    OpenWith("a\r\nb");
    EXPECT_EQ(file_.ReadLine().TrimRight(), "a");
    EXPECT_FALSE(file_.IsEof());
    EXPECT_EQ(file_.ReadLine().TrimRight(), "b");
    EXPECT_TRUE(file_.IsEof());
}

// A line break ends a token just as the delimiter does: "y" stops at the first "\n", and the empty
// token between the two breaks is skipped.
TEST_F(RecordFileTest, TokensSkipEmptyOnes) {
    OpenWith("x,,y\n\nz");
    EXPECT_EQ(file_.ReadToken(','), "x");
    EXPECT_EQ(file_.ReadToken(','), "y");
    EXPECT_EQ(file_.ReadToken(','), "z");
    EXPECT_TRUE(file_.IsEof());
    EXPECT_EQ(file_.ReadToken(','), "");
}

TEST_F(RecordFileTest, TrimmedTokens) {
    OpenWith(" a , b ,  ,c\r\n d");
    EXPECT_EQ(file_.ReadToken(','), " a ");
    file_.EnableTrim();
    EXPECT_EQ(file_.ReadToken(','), "b");
    EXPECT_EQ(file_.ReadToken(','), "c");  // the blank token is empty once trimmed
    EXPECT_EQ(file_.ReadToken(','), "d");
}

// Before a load ReadChar returns 0 and sets end of file, though the file has text. After ReadToken
// has loaded it, the flag is set only by the read past the last character, unlike ReadLine, which
// sets it along with the last line.
TEST_F(RecordFileTest, ReadCharNeverLoads) {
    OpenWith("AB\nC");
    EXPECT_EQ(file_.ReadChar(), 0);
    EXPECT_TRUE(file_.IsEof());

    file_.Reset();
    EXPECT_EQ(file_.ReadToken('B'), "A");
    EXPECT_EQ(file_.ReadChar(), '\n');
    EXPECT_EQ(file_.ReadChar(), 'C');
    EXPECT_FALSE(file_.IsEof());
    EXPECT_EQ(file_.ReadChar(), 0);
    EXPECT_TRUE(file_.IsEof());
}

TEST_F(RecordFileTest, ResetReadsTheFileAgain) {
    OpenWith("skip\nfirst\nsecond\n");
    char head[5];
    ASSERT_EQ(file_.Read(head, 5), 5u);  // the load starts at the current position
    EXPECT_EQ(file_.ReadLine().TrimRight(), "first");
    EXPECT_EQ(file_.ReadLine().TrimRight(), "second");
    // Reset goes back to offset 5, where the load began, so "skip" does not come back.
    file_.Reset();
    EXPECT_FALSE(file_.IsEof());
    EXPECT_EQ(file_.ReadLine().TrimRight(), "first");
}

TEST_F(RecordFileTest, FieldIndexOutOfRangeIsEmpty) {
    OpenWith("CARD    1\n");
    file_.ReadLine();
    EXPECT_EQ(file_.GetField(-1), "");
    EXPECT_EQ(file_.GetField(11), "");
    EXPECT_EQ(file_.GetField(1), "CARD    ");
}

TEST(RecordFile, UnopenedFileReadsAsEndOfFileWithAReason) {
    CRecordFile file;
    EXPECT_EQ(file.ReadLine(), "");
    EXPECT_TRUE(file.IsEof());
    EXPECT_FALSE(file.GetLoadError().IsEmpty());
    EXPECT_EQ(file.ReadToken(','), "");
    EXPECT_EQ(file.GetField(0), "");
}

// End of file is found by reading, so an untouched object reports false even with no file open.
TEST(RecordFile, NewFileHasEmptyLineAndFields) {
    CRecordFile file;
    EXPECT_FALSE(file.IsEof());
    for (int k = 0; k <= 10; ++k) EXPECT_EQ(file.GetField(k), "");
}

}  // namespace
