/*
 * Checks CAnnotationBlockReader against files built in memory. Records writes the binary part,
 * Fixture puts the text part with its layer lists in front, and ReadInto runs the reader over
 * pages from MakePages. Added then picks out the new layers, whose entities are compared with
 * coordinates worked out here from the same file units. The last test goes through CDocumentModel
 * and real files instead, to show that annotations arrive together with their document.
 */
#include "formats/AnnotationBlockReader.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <numbers>
#include <string>
#include <vector>

#include "formats/DocFormat.h"
#include "model/library/DocumentModel.h"
#include "model/library/EntityBlocks.h"
#include "model/library/Layer.h"
#include "model/library/PageNode.h"
#include "platform/testing/TestEnvironment.h"

namespace {

using zem::testing::TestEnvironment;
using zem::testing::WriteFile;

constexpr double kPi = std::numbers::pi;

// Records of the binary part, little-endian, built byte by byte.
class Records {
public:
    // The writers return the object itself, so a chain of calls reads in the order of the bytes in
    // the file.
    Records& U16(unsigned v) {
        s += static_cast<char>(v & 0xFF);
        s += static_cast<char>((v >> 8) & 0xFF);
        return *this;
    }
    Records& U32(std::uint32_t v) {
        for (int i = 0; i < 4; ++i) s += static_cast<char>((v >> (8 * i)) & 0xFF);
        return *this;
    }
    Records& I32(std::int32_t v) { return U32(static_cast<std::uint32_t>(v)); }
    Records& Real(double d) {
        std::uint64_t bits;
        std::memcpy(&bits, &d, 8);
        for (int i = 0; i < 8; ++i) s += static_cast<char>((bits >> (8 * i)) & 0xFF);
        return *this;
    }
    Records& Text(const std::string& t) {
        s += t;
        s += '\0';
        return *this;
    }
    // Codes 10-13, 16, 18: two skipped bytes and four ints.
    Records& Corners(int code, int x1, int y1, int x2, int y2) {
        // The skipped bytes hold 0xABCD, a value that would show up if it were taken for a
        // coordinate.
        return U16(code).U16(0xABCD).I32(x1).I32(y1).I32(x2).I32(y2);
    }
    // Makes 42 bytes with the units per inch at offset 34. The other numbers all differ, so a
    // reader that took its units from a neighbouring field would give wrong coordinates.
    Records& Header(std::uint32_t unitsPerInch) {
        U16(0x4550);
        s += std::string(12, 'x');
        s += '\1';
        s += '\2';
        return U16(3).U32(4).U32(5).U32(6).U32(7).U32(unitsPerInch).U32(8);
    }
    std::string s;
};

struct Fixture {
    std::string text;  // the text part, up to and without ";ENDOFBLOCK"
    std::string binary;
    // One byte, here 'p', stands between the end mark and the binary part. The offsets in the
    // layer lists count from the byte after it, so offset 0 is the first header.
    std::string File() const { return "TWANN 1.0\r\n" + text + ";ENDOFBLOCK" + std::string(1, 'p') + binary; }
};

std::vector<std::unique_ptr<CPageNode>> MakePages(int n, double scale = 1.0, int rotation = 0) {
    std::vector<std::unique_ptr<CPageNode>> pages;
    for (int i = 0; i < n; ++i) {
        pages.push_back(std::make_unique<CPageNode>(kPageKind, "p" + std::to_string(i + 1)));
        pages.back()->SetScale(scale);
        pages.back()->SetRotation(rotation);
    }
    return pages;
}

// The pages stay owned by the caller; the reader gets plain pointers, in page order. Page list and
// buffer have to be set before ReadLoaded, which uses both.
void ReadInto(const std::string& file, std::vector<std::unique_ptr<CPageNode>>& pages,
              int* skipped = nullptr) {
    std::vector<CPageNode*> list;
    for (auto& p : pages) list.push_back(p.get());
    CAnnotationBlockReader reader;
    reader.SetPageList(list);
    reader.AttachBuffer(reinterpret_cast<const std::uint8_t*>(file.data()), file.size());
    reader.ReadLoaded();
    if (skipped) *skipped = reader.GetSkippedLayerCount();
}

// The layers the reader added: every item after the three a page starts with.
std::vector<CLayer*> Added(const CPageNode& page) {
    std::vector<CLayer*> layers;
    for (int i = 3; i < page.GetItemCount(); ++i)
        if (CLayer* l = page.GetLayerAt(i)) layers.push_back(l);
    return layers;
}

// The polar offset and angle as the format defines them, written out again here.
void Polar(double a, double d, double& dx, double& dy) {
    // Expects an angle from 0 up to 2 pi, which is why callers apply fmod. The angle is folded
    // into the first quadrant, the lengths are cut to whole units, and the signs are put back
    // last. For 2 pi / 3 and 100 the sine gives 86.6, so dy is 86. The cosine product lies so near
    // 50 that rounding can decide between 49 and 50, so the expected value is computed in steps
    // instead of written as a number.
    double ref = a < kPi / 2 ? a : a < kPi ? kPi - a : a <= 3 * kPi / 2 ? a - kPi : 2 * kPi - a;
    dx = std::trunc(d * std::cos(ref));
    dy = std::trunc(d * std::sin(ref));
    if (a >= kPi / 2 && a <= 3 * kPi / 2) dx = -dx;
    if (a >= kPi) dy = -dy;
}

void ExpectPoint(const CVector3& p, double x, double y) {
    EXPECT_NEAR(p.x, x, 1e-12);
    EXPECT_NEAR(p.y, y, 1e-12);
    EXPECT_EQ(p.z, 0);
}

TEST(AnnotationBlocks, EveryRecordCodeMakesItsGeometry) {
    const double u = 100;
    const double s = 2;  // the page scale
    // File units become page units: divided by the units per inch, multiplied by the page scale,
    // with y turned over. (100, 200) becomes (2, -4).
    auto P = [&](double x, double y) { return std::pair<double, double>(x / u * s, -(y / u * s)); };

    Records one;
    // The order matters: codes 40, 42 and 44 set the line colour, line width and fill colour that
    // later shapes take, and 45 sets the height of the texts after it. Moving one of these records
    // changes what the checks below must expect.
    one.Header(100)
        .U16(40)
        .U32(0x0000FF)
        .U16(42)
        .Real(0.02)
        .U16(43)
        .U16(1)
        .U16(44)
        .U32(0x00FF00)
        .U16(46)
        .U16(1)
        .Corners(10, 100, 200, 300, 400)
        .Corners(11, 0, 0, 100, 50)
        .Corners(13, 0, 0, 100, 0)
        .Corners(14, 10, 10, 60, 40)
        .U16(6)
        .U16(15)
        .U16(0)
        .U16(4)
        .I32(0)
        .I32(0)
        .I32(50)
        .I32(0)
        .I32(50)
        .I32(50)
        .I32(0)
        .I32(0)
        .U16(15)
        .U16(0)
        .U16(3)
        .I32(0)
        .I32(0)
        .I32(5)
        .I32(5)
        .I32(9)
        .I32(1)
        .Corners(16, 50, 50, 80, 50)
        .U16(19)
        .U16(0)
        .I32(200)
        .I32(100)
        .Real(100)
        .Real(0)
        .Real(kPi / 2)
        .U16(45)
        .Real(0.5)
        .U16(21)
        .U16(0)
        .I32(10)
        .I32(20)
        .Text("Hi\n\rThere")
        .U16(17)
        .I32(1)
        .I32(2)
        .I32(3)
        .I32(4)
        .Text("Note")
        .Corners(18, 1, 2, 3, 4)
        .U16(41)
        .U16(7)
        .U16(47)
        .U16(7)
        .U16(99)
        .Corners(14, 0, 0, 10, 0)
        .U16(0);  // no corner: no entity
    // Other units than the first layer, so that a scale carried over from there would be noticed.
    Records two;
    two.Header(200).Corners(10, 0, 0, 200, 200);

    Fixture f;
    // A list line is three words, the offset, the byte count and the name, which runs to the end
    // of the line and may hold spaces. The second layer starts where the first one ends.
    f.text = "ENTRY 1\nw1 w2 w3 0 " + std::to_string(one.s.size()) + " Ink one\nw w w " +
             std::to_string(one.s.size()) + " " + std::to_string(two.s.size()) + " Second layer\nENDOFLIST\n";
    f.binary = one.s + two.s;
    auto pages = MakePages(1, s);
    ReadInto(f.File(), pages);
    const auto layers = Added(*pages[0]);
    ASSERT_EQ(layers.size(), 2u);
    EXPECT_EQ(layers[0]->GetName(), "Ink one");
    EXPECT_EQ(layers[1]->GetName(), "Second layer");
    const CLayer& ink = *layers[0];
    // Codes 18, 41, 47 and 99 and the polygon without corners add no entity. They stand in the
    // data to show that the reader gets past them.
    ASSERT_EQ(ink.GetEntityCount(), 10);

    // Usable only where the first block of the entity is a point list; the cast does not check it.
    auto points = [&](int i) { return static_cast<CPointListBlock*>(ink.GetEntity(i)->GetBlockAt(0)); };
    // 10: a line with the current colour, width and arrow.
    EXPECT_EQ(ink.GetEntity(0)->GetType(), kLine);
    auto* line = static_cast<CArrowBlock*>(ink.GetEntity(0)->GetBlock(kArrowBlock));
    ASSERT_NE(line, nullptr);
    ExpectPoint(line->GetPoint(0), P(100, 200).first, P(100, 200).second);
    ExpectPoint(line->GetPoint(1), P(300, 400).first, P(300, 400).second);
    EXPECT_EQ(line->GetStrokeColor(), 0x0000FF);
    EXPECT_EQ(line->GetStrokeWidth(), 0.02);
    EXPECT_EQ(line->GetArrowType(), 2);
    // 11: a rectangle.
    auto* rect = points(1);
    // Four corners and the first one again. Points 1 and 3 are the two corners that the record
    // does not contain, and they fix the direction in which the outline runs.
    ASSERT_EQ(rect->GetPointCount(), 5);
    ExpectPoint(rect->GetPoint(1), P(0, 50).first, P(0, 50).second);
    ExpectPoint(rect->GetPoint(3), P(100, 0).first, P(100, 0).second);
    EXPECT_TRUE(rect->GetFill());
    EXPECT_EQ(rect->GetFillColor(), 0x00FF00);
    // 13: the triangle's corners by the polar offset.
    auto* triangle = points(2);
    ASSERT_EQ(triangle->GetPointCount(), 4);
    for (int k = 1; k <= 2; ++k) {
        double dx, dy;
        // The first pair is the centre (0, 0) and the second a corner at distance 100 and angle 0.
        // The other two corners follow at steps of 2 pi / 3.
        Polar(std::fmod(k * 2 * kPi / 3, 2 * kPi), 100, dx, dy);
        ExpectPoint(triangle->GetPoint(k), P(dx, dy).first, P(dx, dy).second);
    }
    ExpectPoint(triangle->GetPoint(3), P(100, 0).first, P(100, 0).second);
    // 14: six corners, closed.
    auto* hexagon = points(3);
    ASSERT_EQ(hexagon->GetPointCount(), 7);
    // The centre is (10, 10) and the given corner (60, 40) lies (50, 30) away, which sets the
    // start angle and a radius of about 58.3.
    const double theta = std::atan2(30.0, 50.0);
    const double r = std::sqrt(50.0 * 50 + 30 * 30);
    for (int k = 1; k <= 6; ++k) {
        double dx, dy;
        Polar(std::fmod(theta + k * 2 * kPi / 6, 2 * kPi), r, dx, dy);
        // Point 0 is already one step of 60 degrees past the given corner; k = 6 comes back to
        // that corner's angle, and the seventh point repeats point 0.
        ExpectPoint(hexagon->GetPoint(k - 1), P(10 + dx, 10 + dy).first, P(10 + dx, 10 + dy).second);
    }
    ExpectPoint(hexagon->GetPoint(6), hexagon->GetPoint(0).x, hexagon->GetPoint(0).y);
    // 15: a closed polyline takes the fill switch, an open one keeps the block's default.
    EXPECT_TRUE(points(4)->GetFill());
    EXPECT_EQ(points(4)->GetPointCount(), 4);
    EXPECT_FALSE(points(5)->GetFill());
    ExpectPoint(points(5)->GetPoint(2), P(9, 1).first, P(9, 1).second);
    // 16: a circle through its second point.
    auto* circle = static_cast<CArcBlock*>(ink.GetEntity(6)->GetBlock(kArcBlock));
    // The third point holds the centre, the first one the point on the rim.
    ExpectPoint(circle->GetThirdPoint(), P(50, 50).first, P(50, 50).second);
    ExpectPoint(circle->GetFirstPoint(), P(80, 50).first, P(80, 50).second);
    // 19: a quarter arc: A at the end angle (0, r), B at the start (r, 0) from the centre.
    auto* arc = static_cast<CArcBlock*>(ink.GetEntity(7)->GetBlock(kArcBlock));
    double ex, ey;
    Polar(kPi / 2, 100, ex, ey);
    ExpectPoint(arc->GetFirstPoint(), P(200 + ex, 100 + ey).first, P(200 + ex, 100 + ey).second);
    ExpectPoint(arc->GetSecondPoint(), P(300, 100).first, P(300, 100).second);
    // 21 and 17: texts at the anchor, moved down by 0.8 of the text height.
    auto* text = static_cast<CTextBlock*>(ink.GetEntity(8)->GetBlock(kTextBlock));
    // The pair LF CR in the record counts as one line break.
    EXPECT_EQ(text->GetText(), "Hi\nThere");
    EXPECT_DOUBLE_EQ(text->GetCharHeight(), 0.5 / 1.82);
    EXPECT_EQ(text->GetLineSpacing(), 1.7);
    EXPECT_EQ(text->GetForegroundColor(), 0x0000FF);
    ExpectPoint(text->GetAnchor(), P(10, 20).first, P(10, 20).second - 0.4);
    auto* note = static_cast<CTextBlock*>(ink.GetEntity(9)->GetBlock(kTextBlock));
    EXPECT_EQ(note->GetText(), "Note");
    // Code 17 brings four numbers of its own, but the note sits at the anchor of the code 21 text
    // before it, (10, 20), and not at (1, 2). The shift is 0.8 times the height 0.5, so 0.4.
    ExpectPoint(note->GetAnchor(), P(10, 20).first, P(10, 20).second - 0.4);

    // The second layer has its own header and nothing of the first.
    ASSERT_EQ(layers[1]->GetEntityCount(), 1);
    auto* second = static_cast<CArrowBlock*>(layers[1]->GetEntity(0)->GetBlock(kArrowBlock));
    // 200 units at 200 per inch are 1, times the page scale 2; the units of the first layer would
    // give 4.
    ExpectPoint(second->GetPoint(1), 200.0 / 200 * s, -(200.0 / 200 * s));
    EXPECT_EQ(second->GetStrokeColor(), 0x0000FF);  // the state goes on from layer to layer
}

TEST(AnnotationBlocks, EntryNumbersAndListLines) {
    Records rec;
    rec.Header(100).Corners(10, 0, 0, 100, 100);
    const std::string count = std::to_string(rec.s.size());
    Fixture f;
    // Page 12's list comes first: page 1 must not take it. Page 2's lines end with CR LF.
    f.text = "ENTRY 12\nw w w 0 " + count + " Twelve\nENDOFLIST\n" + "ENTRY 2\r\nw w w 0 " + count +
             " First\r\nw w w 0 " + count + " Second\r\nENDOFLIST\r\n" +
             "ENTRY 3\nnumbers missing\nENDOFLIST\n";
    f.binary = rec.s;
    auto pages = MakePages(12);
    ReadInto(f.File(), pages);
    // "ENTRY 1" is also how "ENTRY 12" begins, so this page stays empty only if the whole number
    // is compared.
    EXPECT_TRUE(Added(*pages[0]).empty());
    ASSERT_EQ(Added(*pages[11]).size(), 1u);
    EXPECT_EQ(Added(*pages[11])[0]->GetName(), "Twelve");
    EXPECT_EQ(Added(*pages[11])[0]->GetEntityCount(), 1);
    const auto two = Added(*pages[1]);
    // With CR LF line ends an empty layer without a name comes before each named one, so the two
    // real layers are at indexes 1 and 3.
    ASSERT_EQ(two.size(), 4u);
    EXPECT_EQ(two[0]->GetName(), "");
    EXPECT_EQ(two[1]->GetName(), "First");
    EXPECT_EQ(two[2]->GetName(), "");
    EXPECT_EQ(two[3]->GetName(), "Second");
    EXPECT_EQ(two[0]->GetEntityCount(), 0);
    EXPECT_EQ(two[3]->GetEntityCount(), 1);
    ASSERT_EQ(Added(*pages[2]).size(), 1u);  // a line that is no numbers: an empty layer
    EXPECT_EQ(Added(*pages[2])[0]->GetEntityCount(), 0);
}

TEST(AnnotationBlocks, RotationTurnsTexts) {
    for (int rotation = 0; rotation < 4; ++rotation) {
        Records rec;
        rec.Header(100).U16(45).Real(1.0).U16(21).U16(0).I32(100).I32(100).Text("T");
        Fixture f;
        f.text = "ENTRY 1\nw w w 0 " + std::to_string(rec.s.size()) + " L\nENDOFLIST\n";
        f.binary = rec.s;
        auto pages = MakePages(1, 1.0, rotation);
        ReadInto(f.File(), pages);
        auto* text = static_cast<CTextBlock*>(Added(*pages[0])[0]->GetEntity(0)->GetBlock(kTextBlock));
        // The anchor (100, 100) lands on (1, -1). The shift of 0.8 for a height of 1 turns with
        // the text: down, right, up, left for rotations 0 to 3, while the angle grows by 900 for
        // each quarter turn.
        const double moves[4][2] = {{0, -0.8}, {0.8, 0}, {0, 0.8}, {-0.8, 0}};
        EXPECT_EQ(text->GetAngle(), 900 * rotation);
        ExpectPoint(text->GetAnchor(), 1 + moves[rotation][0], -1 + moves[rotation][1]);
    }
}

// Offsets, counts and records that point outside the file, no units per inch, no end of the text part:
// each reads nothing outside the data and goes on with the next layer.
TEST(AnnotationBlocks, DamagedDataReadsNothingOutsideTheFile) {
    Records good;
    good.Header(100).Corners(10, 0, 0, 100, 100);
    Records noUnits;
    noUnits.Header(0).Corners(10, 0, 0, 1, 1);
    const std::string n = std::to_string(good.s.size());
    Fixture f;
    // Offset -40 would land in the text part, which is inside the file but not in the binary data.
    // The 20-digit count is too large even for 64 bits. The line without units starts at the
    // second header, right after the good records.
    f.text =
        "ENTRY 1\n"
        "w w w 99999999 " +
        n +
        " past the end\n"
        "w w w -40 " +
        n +
        " before the start\n"
        "w w w 0 99999999999999999999 huge count\n"
        "w w w 0 0 no count\n"
        "w w w " +
        n +
        " 40 no units\n"
        "w w w 0 " +
        n +
        " fine\n"
        "ENDOFLIST\n";
    f.binary = good.s + noUnits.s;
    auto pages = MakePages(1);
    int skipped = 0;
    ReadInto(f.File(), pages, &skipped);
    const auto layers = Added(*pages[0]);
    ASSERT_EQ(layers.size(), 6u);
    // In the order of the list lines. The huge count still gives one entity, because the good
    // record is read before the data runs on into the second header.
    const int expected[6] = {0, 0, 1, 0, 0, 1};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(layers[static_cast<std::size_t>(i)]->GetEntityCount(), expected[i]) << i;
    EXPECT_EQ(skipped, 2);  // the huge count runs into the layer without units too

    // Every cut of the file reads in bounds.
    const std::string whole = f.File();
    // Nothing is asserted about the layers: the loop can only fail by a crash, an exception or a
    // report from a memory checker. Each cut gets new pages, so layers do not pile up.
    for (std::size_t cut = 0; cut < whole.size(); ++cut) {
        auto cutPages = MakePages(1);
        ReadInto(whole.substr(0, cut), cutPages);
    }
    // Without the end of the text part there are no layers at all.
    auto none = MakePages(1);
    ReadInto("TWANN\nENTRY 1\nw w w 0 10 L\nENDOFLIST\n", none);
    EXPECT_TRUE(Added(*none[0]).empty());
}

TEST(AnnotationBlocks, ReadWithItsDocumentAndNeverWritten) {
    Records rec;
    rec.Header(100).U16(40).U32(0x0000FF).Corners(11, 0, 0, 50, 50);
    Fixture f;
    f.text = "ENTRY 2\nw w w 0 " + std::to_string(rec.s.size()) + " Red lines\nENDOFLIST\n";
    f.binary = rec.s;
    const auto folder = TestEnvironment::TempFolder() / "twa-doc";
    std::filesystem::create_directories(folder);
    // Loading set.twd also brings in the annotations of the same base name beside it, so both
    // files must exist before Load.
    WriteFile(folder / "set.twa", f.File());
    WriteFile(folder / "set.twd", "TWDOC Set\na.tif A\nb.tif B\n;ENDOFBLOCK\n");
    CDocumentModel model;
    ASSERT_EQ(model.Load((folder / "set.twd").c_str(), "", 0), ZV_OK);
    // Page numbers start at 1, so page 2 is b.tif and matches "ENTRY 2"; page 1 has no entry and
    // must stay without added layers.
    CPageNode* second = model.GetPageByIndex(2);
    ASSERT_EQ(Added(*second).size(), 1u);
    EXPECT_EQ(Added(*second)[0]->GetName(), "Red lines");
    EXPECT_EQ(Added(*second)[0]->GetEntityCount(), 1);
    EXPECT_TRUE(Added(*model.GetPageByIndex(1)).empty());

    // Opened by itself it changes nothing; it is never written.
    CDocumentModel alone;
    EXPECT_EQ(alone.Load((folder / "set.twa").c_str(), "", 0), ZV_OK);
    EXPECT_EQ(alone.GetPageCount(), 0);
    EXPECT_EQ(alone.Save((folder / "out.twa").c_str(), DOC_TYPE_TWANN, 0, "", false, false),
              ZV_ERR_NOT_SUPPORTED);
}

}  // namespace
