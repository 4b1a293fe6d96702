// The query files and data records behind dynamic hotspots, written here with Python's struct module the way
// another program writes them, and read back by the document: whole, truncated and unsorted files.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "DocumentTestSupport.h"
#include "model/document/DynamicHotspots.h"
#include "platform/testing/TestEnvironment.h"

namespace fs = std::filesystem;

namespace {

// Runs a Python program that writes `path` (given to it as sys.argv[1]).
void WriteWithPython(const fs::path& path, const std::string& program) {
    const fs::path script = path.string() + ".py";
    std::ofstream(script) << "import struct, sys\nout = open(sys.argv[1], 'wb')\n"
                          << program << "\nout.close()\n";
    const std::string command = "python3 " + script.string() + " " + path.string();
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
}

// A query file: a header and hotspots given as Python tuples (x, y, size, colour, record, label bytes).
const char* kRecordWriter =
    "def rec(x, y, size, colour, record, label):\n"
    "    out.write(struct.pack('<dddIi80s', x, y, size, colour, record, label))\n";

class DynamicHotspotFiles : public DocumentTest {
protected:
    fs::path Folder() const { return fs::path(doc->GetDocumentBasePath().str()).parent_path(); }
    void SetUp() override {
        DocumentTest::SetUp();
        const fs::path folder = zem::testing::TestEnvironment::Root() / "query";
        fs::create_directories(folder);
        doc = MakeDocument(2);
        doc->m_strPath = (folder / "Plans.zemFR").string().c_str();
    }
    void TearDown() override {
        doc.reset();
        DocumentTest::TearDown();
    }
    std::unique_ptr<CTW2Doc1> doc;
};

}  // namespace

TEST_F(DynamicHotspotFiles, AQueryOfAHeaderAndThreeRecordsLoadsThreeWithoutQuotes) {
    const fs::path file = Folder() / "valves.bin";
    WriteWithPython(file, std::string(kRecordWriter) +
                              "rec(0, 0, 0, 0, 0, b'Valves \"open\"')\n"
                              "rec(10.5, -20.25, 10, 0x0000FF, 7, b'V-\"1\"')\n"
                              "rec(1, 2, 3, 0x00FF00, -4, b'x' * 80)\n"  // a label with no zero byte
                              "rec(4, 5, 6, 0xFF0000, 2**31 - 1, b'')\n");
    EXPECT_EQ(fs::file_size(file), 448u);
    EXPECT_EQ(doc->LoadDynamicHotspots(file.string().c_str()), 3);
    EXPECT_EQ(host.status[0], "TW: 3 Dynamic Hotspots Loaded");
    const auto& h = doc->GetDynamicHotspots();
    ASSERT_EQ(h.size(), 3u);
    EXPECT_EQ(h[0].x, 10.5);
    EXPECT_EQ(h[0].y, -20.25);
    EXPECT_EQ(h[0].size, 10);
    EXPECT_EQ(h[0].color, 0x0000FFu);
    EXPECT_EQ(h[0].record, 7);
    EXPECT_EQ(h[0].label, "V-1");
    EXPECT_EQ(h[1].label, std::string(80, 'x'));
    EXPECT_EQ(h[1].record, -4);
    EXPECT_EQ(h[2].record, 2147483647);

    // A cut-off last record is left out; a missing file loads nothing and keeps what was loaded.
    fs::resize_file(file, 448 - 30);
    EXPECT_EQ(doc->LoadDynamicHotspots(file.string().c_str()), 2);
    EXPECT_EQ(doc->LoadDynamicHotspots((Folder() / "none.bin").string().c_str()), -1);
    EXPECT_EQ(doc->GetDynamicHotspots().size(), 2u);
    // Only the header, and less than one record.
    fs::resize_file(file, 112);
    EXPECT_EQ(doc->LoadDynamicHotspots(file.string().c_str()), 0);
    fs::resize_file(file, 50);
    EXPECT_EQ(doc->LoadDynamicHotspots(file.string().c_str()), 0);
}

TEST_F(DynamicHotspotFiles, DataRecordsAreFoundByNumberWhateverTheirOrderInTheFile) {
    // Records of 120 bytes from byte 5 on, in no order; the one at position 2 starts at byte 245.
    WriteWithPython(Folder() / "par_info.txt",
                    "out.write(b'120\\r\\n')\n"
                    "for n in (30, 4, 17, 9):\n"
                    "    body = (b'%d\\r\\nRecord of valve %d' % (n, n)).ljust(120, b'.')\n"
                    "    out.write(body)\n"
                    "out.write(b'99\\r\\nshort')\n");  // a last record cut short is not one
    EXPECT_EQ(doc->LoadDataRecordIndex((Folder() / "par_info.txt").string().c_str()), 4);
    const struct {
        int number;
        int position;
    } cases[] = {{30, 0}, {4, 1}, {17, 2}, {9, 3}, {5, -1}, {99, -1}};
    for (const auto& c : cases) EXPECT_EQ(doc->FindDataRecord(c.number), c.position) << c.number;
    CString text;
    ASSERT_TRUE(doc->ReadInfoRecord(17, text));
    EXPECT_EQ(text.str().substr(0, 20), "17\r\nRecord of valve ");
    EXPECT_EQ(text.GetLength(), 120);
    std::ifstream in(Folder() / "par_info.txt", std::ios::binary);
    in.seekg(245);
    char first[3] = {};
    in.read(first, 2);
    EXPECT_STREQ(first, "17");
    EXPECT_FALSE(doc->ReadInfoRecord(5, text));
}

TEST(DynamicHotspotRecordLength, OnlyAPositiveBoundedNumberBeforeAReturnIsALength) {
    const struct {
        std::string head;
        long long length;
    } cases[] = {
        {"120\r\n", 120},
        {"7\r\n", 7},
        {"0\r\n", 0},
        {"-5\r\n", 0},
        {"12a\r\n", 0},
        {"\r\n", 0},
        {"99999999999999\r\n", 0},
        {"120", 0},
        {std::string(25, '1') + "\r\n", 0},
    };
    for (const auto& c : cases) {
        long long cr = -1;
        EXPECT_EQ(dynamic_hotspots::ReadRecordLength(reinterpret_cast<const uint8_t*>(c.head.data()),
                                                     c.head.size(), &cr),
                  c.length)
            << c.head;
    }
    // An empty index answers -2.
    EXPECT_EQ(dynamic_hotspots::CRecordIndex{}.Find(1), -2);
}
