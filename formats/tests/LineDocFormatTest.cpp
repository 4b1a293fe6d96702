/*
 * Checks the reader and writer of the line-based document text against hand-written texts and
 * against each other. ReadText parses a text from memory and then resolves its jumps, Written
 * turns a model back into text, and Pages condenses the page tree into one comparable string. The
 * reader tests fix how header, page lines and sections are understood; the writer tests demand
 * that saving, reading and saving again reproduces the same numbers. The remaining tests cover
 * scrambled files, the companion markup file and damaged input, where LastDocReadFailure must be
 * examined before the next read replaces it.
 */
#include "formats/LineDocFormat.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "formats/tests/DocFixture.h"
#include "foundation/security/DocScrambler.h"
#include "model/library/DocumentModel.h"
#include "model/library/EntityBlocks.h"
#include "model/library/Layer.h"
#include "model/library/PageNode.h"
#include "platform/base/Profile.h"
#include "platform/testing/TestEnvironment.h"

namespace {

namespace fs = std::filesystem;
using zem::fixture::Thrown;
using zem::testing::ReadFile;
using zem::testing::TestEnvironment;
using zem::testing::WriteFile;

std::string Temp(const std::string& name) {
    return (TestEnvironment::TempFolder() / name).string();
}

// Reads a document text held in memory, without its annotation file.
void ReadText(const std::string& text, CDocumentModel& model) {
    // NewDocument empties the model first, so a test may read into the same model again; page
    // pointers taken before that must not be used afterwards.
    ASSERT_EQ(model.NewDocument(), ZV_OK);
    CLineDocFormat reader(0);
    // The reader works on the attached bytes, so the text has to outlive it.
    reader.AttachBuffer(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
    reader.ReadLoaded(&model);
    // Runs after the whole text is read, because a hotspot's jump is stored as a page number first
    // and becomes a page pointer here. Without it the action type would stay 1 instead of 2.
    model.ResolvePendingActions();
}

// Returns the text before any scrambling, for code 1 as well; scrambling takes place when a file
// is saved.
std::string Written(CDocumentModel& model, int code = 0) {
    CLineDocFormat writer(code);
    return writer.Format(&model);
}

// The number of steps up to the root: 1 for a page directly below it, and 0 for the root itself.
int Depth(const CPageNode* page, const CPageNode* root) {
    int depth = 0;
    for (; page && page != root; page = page->GetParent()) ++depth;
    return depth;
}

// One line per page in document order: depth, kind, image reference, title and rotation.
std::string Pages(const CDocumentModel& model) {
    std::vector<CPageNode*> pages;
    model.CollectPages(&pages, nullptr);
    std::string out;
    for (CPageNode* p : pages) {
        out += std::to_string(Depth(p, model.GetRoot())) + ":" + std::to_string(p->GetKind()) + ":" +
               p->GetImageFile(false) + "|" + p->GetTitle() + "@" + std::to_string(p->GetRotation()) + "\n";
    }
    return out;
}

// Page numbers count from 1 in document order and include folders and external documents, as in
// the ENTRY and JUMP lines of the format. A number out of range gives null.
CPageNode* Page(const CDocumentModel& model, int n) {
    std::vector<CPageNode*> pages;
    model.CollectPages(&pages, nullptr);
    return n >= 1 && n <= static_cast<int>(pages.size()) ? pages[static_cast<std::size_t>(n) - 1] : nullptr;
}

TEST(LineDocReader, HeaderAndPageLines) {
    struct Case {
        const char* name;
        std::string text;
        int zoom;
        int initial;
        const char* title;
        const char* pages;
    };
    // Some rows need tracing. Without a line break the header itself is not read, so JUMP4 leaves
    // the initial page at 1. ROTATE7 turns the page by 7 modulo 4 = 3 but stays in the name. In
    // ";;rotate1ROTATE1", taking out the inner ";rotate1" leaves ";ROTATE1", which is then taken
    // out too. INDENT3 after a page lands at depth 2, as the page before it opens no level.
    const Case cases[] = {
        {"no line break at all", "TWDOC;XFIT;JUMP4 Plans", 0, 1, "untitled", ""},
        {"a last line without a break is not read", "TWDOC;JUMP2 Set\na.tif One\nb.tif Two", 0, 2, "Set",
         "1:0:a.tif|One@0\n"},
        {"both zoom keywords: fit width", "TWDOC;YFIT;XFIT T\n;ENDOFBLOCK\n", 1, 1, "T", ""},
        {"mixed-case keyword is none", "TWDOC;Xfit T\n;ENDOFBLOCK\n", 0, 1, "T", ""},
        {"lower-case fit height", "TWDOC;yfit;jump7 T\n;ENDOFBLOCK\n", 2, 7, "T", ""},
        {"a title keyword is not a header keyword", "TWDOC;VER1 Plan ;XFIT ;JUMP9\n;ENDOFBLOCK\n", 0, 1,
         "Plan ;XFIT ;JUMP9", ""},
        {"colon mode, exact header", "TWDOC;XFIT\nsheets/a.tif:Ground floor\n;END\n", 1, 1, "untitled",
         "1:0:sheets/a.tif|Ground floor@0\n"},
        {"colon mode by keyword", "TWDOC;ZEMPLANS T\na.tif:B 1\n;END\n", 0, 1, "T", "1:0:a.tif|B 1@0\n"},
        {"no colon mode: the colon is part of the name", "TWDOC T\nC:x.tif Plan\n;END\n", 0, 1, "T",
         "1:0:C:x.tif|Plan@0\n"},
        {"separators, tabs and blanks kept in titles",
         "TWDOC T\nmy plans/a.tif<|>  First\nb.tif\tSecond  sheet\nc.tif \nd.tif\n;END\n", 0, 1, "T",
         "1:0:my plans/a.tif|  First@0\n1:0:b.tif|Second  sheet@0\n1:0:c.tif|@0\n1:0:d.tif|@0\n"},
        {"rotations",
         "TWDOC T\na.tif;ROTATE2;rotate2 A\nb.tif;rotate1 B\nc.tif;ROTATE7 C\nd.tif D;ROTATE\n;END\n", 0, 1,
         "T", "1:0:a.tif|A@2\n1:0:b.tif|B@1\n1:0:c.tif;ROTATE7|C@3\n1:0:d.tif|D;ROTATE@0\n"},
        {"keywords that a removal joins together go too",
         "TWDOC T\nb.tif;;rotate1ROTATE1 B\nc.tif;RO;INDENTTATE2 C\n;END\n", 0, 1, "T",
         "1:0:b.tif|B@1\n1:0:c.tif|C@2\n"},
        {"indents build the tree; below 1 reads as 1",
         "TWDOC T\nFNI Set\na.tif;INDENT2 A\nb.tif;INDENT3 B\nc.tif;INDENT0 C\nd.tif;INDENT D\n;END\n", 0, 1,
         "T", "1:1:|Set@0\n2:0:a.tif|A@0\n2:0:b.tif|B@0\n1:0:c.tif|C@0\n1:0:d.tif|D@0\n"},
        {"folders without image", "TWDOC T\nFNI\nFNI Civil\n;END\n", 0, 1, "T",
         "1:1:|Folder\\nNo Image@0\n1:1:|Civil@0\n"},
        {"external documents", "TWDOC T\nother.twd %ExternalDocument%Survey\n;END\n", 0, 1, "T",
         "1:2:other.twd|Survey@0\n"},
        {"an end line ends the page list", "TWDOC T\na.tif A\n\n;ENDX\nb.tif B\n;END\n", 0, 1, "T",
         "1:0:a.tif|A@0\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CDocumentModel model;
        ReadText(c.text, model);
        EXPECT_EQ(model.GetZoomState(), c.zoom);
        EXPECT_EQ(model.GetInitialPage(), c.initial);
        EXPECT_EQ(model.GetTitle(), c.title);
        EXPECT_EQ(Pages(model), c.pages);
    }
}

// Reads the calibration, effective area and configuration sections together, with entries that are
// short, name no page or lack their end line.
TEST(LineDocReader, Sections) {
    // These profile values decide what becomes of a banner: one that contains the maker text is
    // replaced by the host text.
    WriteProfileString(LINE_FORMAT_SECTION, LINE_FORMAT_BANNER_HOST, "plans.example.org");
    WriteProfileString(LINE_FORMAT_SECTION, LINE_FORMAT_BANNER_MAKER, "555-01");
    // The first entry carries a scale of 0 and a quote inside its unit name; the second stops
    // after three of its coordinates; the third has its unit without quotes and the full eight
    // coordinates. The section name inside the first page's title must not start a section.
    const std::string text =
        "TWDOC T\n"
        "a.tif Sheet ;CALIBRATION inside a title\n"
        "b.tif B\nc.tif C\nd.tif D\n;ENDOFBLOCK\n"
        ";CALIBRATION\n"
        "ENTRY 1 0 \"Fe\"et\" 0.5 10 20 1.5 2.5 30 40 3.5 4.5\n"
        "ENTRY 2 2.5 \"Survey feet\" 0.25 10 20 1.5\n"
        "ENTRY 3 4 Meters 0 1 2 3 4 5 6 7 8\n"
        "ENTRY 99 7 \"x\" 0\n"
        "ENTRY 4 3\n"
        "ENTRY 4 9 \"never\" 0\n"
        ";ENDOFBLOCK\n"
        ";EFFECTIVEAREA\n"
        "ENTRY 1\nWHOLEIMAGE\n1 2\n5 6\n9 9\nENDOFLIST\n"
        "ENTRY 2\n1 1\n2 2\n3\n4 4\nENTRY 3\n7 8\nENDOFLIST\n"
        ";ENDOFBLOCK\n"
        ";CONFIGURATION\nPROPRIETARYBANNER first\nPROPRIETARYBANNER Call 555-0123 today\n;ENDOFBLOCK\n";
    CDocumentModel model;
    ReadText(text, model);
    // Stops here when the count is wrong, as the page pointers fetched next are used without a
    // null check.
    ASSERT_EQ(model.GetPageCount(), 4);
    CPageNode* p1 = Page(model, 1);
    CPageNode* p2 = Page(model, 2);
    CPageNode* p3 = Page(model, 3);
    CPageNode* p4 = Page(model, 4);
    EXPECT_EQ(p1->GetTitle(), "Sheet ;CALIBRATION inside a title");
    EXPECT_EQ(p1->GetScale(), 1.0);  // 0 reads as 1
    EXPECT_EQ(p1->GetLinearUnitName(), "Feet");
    EXPECT_EQ(p2->GetScale(), 2.5);
    EXPECT_EQ(p2->GetLinearUnitName(), "Survey feet");
    EXPECT_EQ(p2->GetCoordinateRotation(), 0.25);
    // An incomplete point is dropped as a whole: -1 is the value of a point that was not set,
    // although the entry did give 10 for x. The scale, unit and rotation before it are kept.
    EXPECT_EQ(p2->GetPagePointA().x, -1);  // three of the four values of A
    EXPECT_EQ(p3->GetScale(), 4.0);
    EXPECT_EQ(p3->GetLinearUnitName(), "Meters");
    // The eight coordinates 1 to 8 are taken in order, so the first is x of page point A and the
    // last is y of external point B.
    EXPECT_EQ(p3->GetPagePointA().x, 1);
    EXPECT_EQ(p3->GetExternalPointB().y, 8);
    EXPECT_EQ(p4->GetScale(), 1.0);  // the short entry ended the section
    EXPECT_EQ(p1->GetExternalCoordinates().rotation, 0.5);

    // WHOLEIMAGE turns two opposite corners into a closed outline: 1 2 and 5 6 give (1,2), (1,6),
    // (5,6), (5,2) and (1,2) again. The third pair, 9 9, adds nothing.
    const auto& rect = p1->GetExternalCoordinates().areaPoints;
    ASSERT_EQ(rect.size(), 5u);
    EXPECT_EQ(rect[1].x, 1);
    EXPECT_EQ(rect[1].y, 6);
    EXPECT_EQ(rect[2].x, 5);
    EXPECT_EQ(rect[3].y, 2);
    EXPECT_EQ(p2->GetExternalCoordinates().areaPoints.size(), 2u);  // "3" alone ends the list
    // Entry 3 is found although the list before it has no ENDOFLIST line of its own.
    EXPECT_EQ(p3->GetExternalCoordinates().areaPoints.size(), 1u);

    // Of two banner lines the later one counts. It contains 555-01 as part of a longer number,
    // which is enough for the replacement.
    EXPECT_EQ(model.GetBanner(), "plans.example.org");
}

TEST(LineDocReader, BannerReplacementAndEmptyBanner) {
    WriteProfileString(LINE_FORMAT_SECTION, LINE_FORMAT_BANNER_HOST, "plans.example.org");
    // The comparison with the maker text respects case, so the lower-case line is kept. The
    // keyword is removed together with the blank after it: without the blank the whole line is the
    // banner, with a blank and nothing more the banner is empty.
    const std::pair<const char*, const char*> cases[] = {
        {"PROPRIETARYBANNER Made with Tarnwell", "plans.example.org"},
        {"PROPRIETARYBANNER made with tarnwell", "made with tarnwell"},
        {"PROPRIETARYBANNER", "PROPRIETARYBANNER"},
        {"PROPRIETARYBANNER ", ""},
    };
    for (const auto& [line, banner] : cases) {
        CDocumentModel model;
        ReadText(std::string("TWDOC T\n;ENDOFBLOCK\n;CONFIGURATION\n") + line + "\n;ENDOFBLOCK\n", model);
        EXPECT_EQ(model.GetBanner(), banner) << line;
    }
}

// The rectangle, round and labeled hotspots of one page, read with a page scale of 2.
TEST(LineDocReader, HotspotGeometryAndColours) {
    // A hotspot line starts with x;y;width;height. A width of -1 makes a round hotspot and -2 a
    // labeled one, with the fourth number giving the size. The optional word after that selects
    // the colour, and the remainder is a label and an action.
    const std::string text =
        "TWDOC T\na.tif A\nb.tif;ROTATE1 B\nc.tif C\n;ENDOFBLOCK\n"
        ";CALIBRATION\nENTRY 1 2 \"Feet\" 0\n;ENDOFBLOCK\n"
        ";HOTSPOTBLOCK\n"
        "ENTRY 1\n"
        "10;20;30;40 ;JUMP 3\n"
        "100;50;-1;20;TRAN ;PGLS\n"
        "5;6;-2;30;RGBH;1;2;3 \"Room 101\" ;ZOOM 1 2 3 4\n"
        "1;1;-3;5 ;JUMP 1\n"
        "1;1;4;4;BUTT ;EXIT\n"
        "1;1;4;4;RGBH;-1;-1;-1 notepad.exe readme.txt\n"
        "1;1;4;4;XXXX copy a b\n"
        "1;1;4;4\n"
        "1;1;4;4 ;JUMP 2\n"
        "ENDOFLIST\n"
        "ENTRY 2\n"
        "5;6;-2;30 \"Up\" ;JUMP 1\n"
        "ENDOFLIST\n"
        ";ENDOFBLOCK\n";
    CDocumentModel model;
    ReadText(text, model);
    CPageNode* page = Page(model, 1);
    ASSERT_NE(page, nullptr);
    // The coordinates stay in pixels times the page scale until the page's resolution is known.
    EXPECT_TRUE(page->GetEntitiesInPixels());
    CLayer* hotspots = page->GetHotspotsLayer();
    // The W of -3 makes nothing, and the line without action ends the list.
    ASSERT_EQ(hotspots->GetEntityCount(), 6);

    CEntity* rect = hotspots->GetEntity(0);
    EXPECT_EQ(rect->GetType(), kRectangularHotspot);
    auto* outline = static_cast<CPointListBlock*>(rect->GetBlock(kPointListBlock));
    // 10;20;30;40 at scale 2 covers x from 10 x 2 = 20 to (10 + 30) x 2 = 80. The file counts y
    // downwards and the model upwards, so y runs from -40 to -(20 + 40) x 2 = -120.
    const double expected[5][2] = {{20, -120}, {20, -40}, {80, -40}, {80, -120}, {20, -120}};
    ASSERT_EQ(outline->GetPointCount(), 5);
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(outline->GetPoint(i).x, expected[i][0]);
        EXPECT_EQ(outline->GetPoint(i).y, expected[i][1]);
    }
    EXPECT_EQ(static_cast<unsigned>(outline->GetFillColor()), 0x20FFFF00u);
    EXPECT_TRUE(outline->GetFill());
    auto* jump = static_cast<CActionBlock*>(rect->GetBlock(kActionBlock));
    // Type 2 means the target is a page pointer, whereas type 1 still holds a number.
    EXPECT_EQ(jump->GetActionType(), 2);  // resolved
    EXPECT_EQ(jump->GetTargetPage(), Page(model, 3));

    // The third point is the centre and the first lies on the circle. The fourth number is a
    // diameter: centre 100 x 2 = 200 and radius 20 / 2 x 2 = 20, so the first point has x 220.
    auto* arc = static_cast<CArcBlock*>(hotspots->GetEntity(1)->GetBlock(kArcBlock));
    EXPECT_EQ(arc->GetThirdPoint().x, 200);
    EXPECT_EQ(arc->GetThirdPoint().y, -100);
    EXPECT_EQ(arc->GetFirstPoint().x, 220);
    // TRAN is carried by the colour value itself, and such a hotspot is neither filled nor
    // stroked.
    EXPECT_EQ(static_cast<unsigned>(arc->GetStrokeColor()), 0x40DFDFDFu);
    EXPECT_FALSE(arc->GetFill());
    EXPECT_FALSE(arc->IsStroked());

    auto* label = static_cast<CTextBlock*>(hotspots->GetEntity(2)->GetBlock(kTextBlock));
    EXPECT_EQ(label->GetText(), "Room 101");
    // The numbers 1;2;3 are red, green and blue, with red in the lowest byte.
    EXPECT_EQ(label->GetBackgroundColor(), 0x030201);
    EXPECT_EQ(label->GetJustification(), 3);
    // The height of 30 is scaled by 2, and the letters take 0.55 of it, which gives 33.
    EXPECT_DOUBLE_EQ(label->GetCharHeight(), 30 * 2 * 0.55);
    EXPECT_DOUBLE_EQ(label->GetAnchor().x, 10);
    // The anchor lies 10 units below the hotspot's point before scaling: -(6 + 10) x 2 = -32.
    EXPECT_DOUBLE_EQ(label->GetAnchor().y, -(6 + 10) * 2.0);
    auto* zoom = static_cast<CActionBlock*>(hotspots->GetEntity(2)->GetBlock(kActionBlock));
    EXPECT_TRUE(zoom->GetZoomFlag());
    // This z value marks corners that still hold the file's own numbers. The writer test below
    // sets the same mark and gets its four numbers back without conversion.
    EXPECT_EQ(zoom->GetZoomCorner2().z, -11);

    // The three rectangles after the label: BUTT has its own colour, while RGBH with -1 in each
    // part and the unknown word XXXX both fall back to the colour of a line that names none.
    auto colour = [&](int i) {
        return static_cast<unsigned>(
            static_cast<CPointListBlock*>(hotspots->GetEntity(i)->GetBlock(kPointListBlock))
                ->GetStrokeColor());
    };
    EXPECT_EQ(colour(3), 0x80BFBFBFu);
    EXPECT_EQ(colour(4), 0x20FFFF00u);
    EXPECT_EQ(colour(5), 0x20FFFF00u);
    // Text that matches no action keyword is taken as a command line and kept whole, arguments
    // included.
    auto* command = static_cast<CActionBlock*>(hotspots->GetEntity(4)->GetBlock(kActionBlock));
    EXPECT_TRUE(command->GetCommandFlag());
    EXPECT_EQ(command->GetCommandText(), "notepad.exe readme.txt");

    // Rotation 1 places the label's anchor to the left of its point.
    auto* turned =
        static_cast<CTextBlock*>(Page(model, 2)->GetHotspotsLayer()->GetEntity(0)->GetBlock(kTextBlock));
    // Page 2 has no calibration entry, so its scale is 1. The offset of 10 is now taken from x and
    // y is left at -6; the angle of 900 goes with the page's quarter turn.
    EXPECT_DOUBLE_EQ(turned->GetAnchor().x, 5 - 10);
    EXPECT_DOUBLE_EQ(turned->GetAnchor().y, -6);
    EXPECT_EQ(turned->GetAngle(), 900);
}

// Drives the action parser alone, without a document, and compares the flags as well as the
// numbers, so that a keyword setting a second flag would show.
TEST(LineDocReader, ActionTexts) {
    struct Case {
        const char* text;
        int type, value;
        bool zoom, document, command, sound;
        int program;
        const char* path;
    };
    // JUMP and JPZM store the page number less one, 5 becoming 4, while LDJP keeps 5 as written
    // because that page is in another document. LOAD names no page and gets 1. An incomplete JPZM
    // keeps its jump and loses the zoom. Text that is no keyword becomes a command after its
    // leading blanks and tabs are removed.
    const Case cases[] = {
        {";ZOOM 1 2 3 4", 0, 0, true, false, false, false, 0, ""},
        {";ZOOM 1 2 3", 0, 0, false, false, false, false, 0, ""},
        {";JUMP 5", 1, 4, false, false, false, false, 0, ""},
        {";jump", 0, 0, false, false, false, false, 0, ""},
        {";JPZM 2 1 2 3 4", 1, 1, true, false, false, false, 0, ""},
        {";JPZM 2 1 2", 1, 1, false, false, false, false, 0, ""},
        {";LDJP 5 plans/other set.twd", 1, 5, false, true, false, false, 0, "plans/other set.twd"},
        {";LDJP", 0, 0, false, false, false, false, 0, ""},
        {";LOAD x.twd", 1, 1, false, true, false, false, 0, "x.twd"},
        {";LOAD", 1, 1, false, true, false, false, 0, ""},
        {";PWAV bell.wav", 0, 0, false, false, false, true, 0, "bell.wav"},
        {";PWAV", 0, 0, false, false, false, true, 0, ""},
        {";Pgls", 0, 0, false, false, false, false, 1, ""},
        {";exit", 0, 0, false, false, false, false, 2, ""},
        {" \t REM Do Nothing...", 0, 0, false, false, true, false, 0, "REM Do Nothing..."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        CActionBlock a;
        CLineDocFormat::ParseAction(c.text, a);
        EXPECT_EQ(a.GetActionType(), c.type);
        EXPECT_EQ(a.GetActionValue(), c.value);
        EXPECT_EQ(a.GetZoomFlag(), c.zoom);
        EXPECT_EQ(a.GetDocumentFlag(), c.document);
        EXPECT_EQ(a.GetCommandFlag(), c.command);
        EXPECT_EQ(a.GetSoundFlag(), c.sound);
        EXPECT_EQ(a.GetProgramCommand(), c.program);
        // The three texts live in separate fields. The flag expected by the row chooses the field,
        // and rows without a document or sound compare the command text, which is empty unless it
        // is a command.
        const std::string path = c.document ? a.GetDocumentPath()
                                 : c.sound  ? a.GetSoundFile()
                                            : a.GetCommandText();
        EXPECT_EQ(path, c.path);
    }
}

TEST(LineDocReader, Overlays) {
    // STRETCHIE gives two corners rather than a corner and a size. Keywords are accepted in mixed
    // case. The unknown line is passed over, since the entry for page 2 after it is still read.
    const std::string text =
        "TWDOC T\na.tif A\nb.tif B\n;ENDOFBLOCK\n"
        ";CALIBRATION\nENTRY 2 2 \"Feet\" 0\n;ENDOFBLOCK\n"
        ";PAGEOVERLAYS\n"
        "ENTRY 1\n"
        "stretchie 1 2 30 40 Detail/Part_A.tif\n"
        "STRETCHIETOP 5 5 6 6 Top.TIF\n"
        "ColorLayer 255,0,0 Red/Walls.tif\n"
        "DISPLAYCOLOR 1 2 3 250 251 252\n"
        "unknown line\n"
        "ENDOFLIST\n"
        "ENTRY 2\n"
        "STRETCHIE 1 2 3 4 b.tif\n"
        "DISPLAYCOLOR 9 9 9\n"
        "STRETCHIE 7 7 8 8 never.tif\n"
        "ENDOFLIST\n"
        ";ENDOFBLOCK\n";
    CDocumentModel model;
    ReadText(text, model);
    CPageNode* p1 = Page(model, 1);
    CPageNode* p2 = Page(model, 2);
    // A new page already has three items, indexes 0 to 2, so the layer made for the overlays is
    // found at index 3.
    CLayer* overlays = p1->GetLayerAt(3);
    ASSERT_NE(overlays, nullptr);
    ASSERT_EQ(overlays->GetEntityCount(), 2);
    auto* image = static_cast<CImageBlock*>(overlays->GetEntity(0)->GetBlock(kImageBlock));
    EXPECT_EQ(image->GetImageFile(), "Detail/Part_A.tif");  // the name keeps its case
    auto* outline = static_cast<CPointListBlock*>(overlays->GetEntity(0)->GetBlock(kPointListBlock));
    EXPECT_EQ(outline->GetPoint(0).x, 1);
    // The outline begins at the left end of the lower edge, so 1 2 30 40 puts (1, -40) first and
    // the opposite corner (30, -2) third.
    EXPECT_EQ(outline->GetPoint(0).y, -40);
    EXPECT_EQ(outline->GetPoint(2).x, 30);
    EXPECT_EQ(outline->GetPoint(2).y, -2);
    // The fill colour distinguishes the two kinds of overlay: STRETCHIE sets a bit in the highest
    // byte that STRETCHIETOP leaves clear.
    EXPECT_EQ(static_cast<unsigned>(outline->GetFillColor()), 0x08DFDFDFu);
    EXPECT_EQ(
        static_cast<unsigned>(
            static_cast<CPointListBlock*>(overlays->GetEntity(1)->GetBlock(kPointListBlock))->GetFillColor()),
        0x00DFDFDFu);
    // The colour layer is a page image item beside the overlay layer, so it is searched for by
    // kind and name rather than by a fixed index.
    bool colourLayer = false;
    for (int i = 0; i < p1->GetItemCount(); ++i)
        if (p1->GetItem(i)->GetKind() == kPageImageItem &&
            static_cast<CPageImage*>(p1->GetItem(i))->GetImageFileName() == "Red/Walls.tif")
            colourLayer = true;
    EXPECT_TRUE(colourLayer);
    EXPECT_TRUE(p1->GetUseOwnColors());
    // The first three numbers are the foreground and the last three the background. Red is the
    // lowest byte, so 250 251 252 becomes 0xFCFBFA.
    EXPECT_EQ(p1->GetForegroundColor(), 0x030201);
    EXPECT_EQ(p1->GetBackgroundColor(), 0xFCFBFA);
    // The short colour line sets the foreground and ends the section.
    EXPECT_EQ(p2->GetForegroundColor(), 0x090909);
    // A page uses its own colours only after a complete line of six numbers, even though the
    // foreground has been set already.
    EXPECT_FALSE(p2->GetUseOwnColors());
    CLayer* second = p2->GetLayerAt(3);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->GetEntityCount(), 1);
    // Page 2 has scale 2 from the calibration section, so its x of 3 becomes 6. The overlays
    // depend on the calibration having been applied.
    EXPECT_EQ(static_cast<CPointListBlock*>(second->GetEntity(0)->GetBlock(kPointListBlock))->GetPoint(2).x,
              6);
}

TEST(LineDocReader, EntryNumbersThatNameNoPageAreSkipped) {
    // Three of the four hotspot entries name the pages 0, a number far beyond int, and -1; their
    // lists are passed over up to ENDOFLIST, and entry 1 is still read. The jump number is one
    // more than the largest int.
    const std::string text =
        "TWDOC T\na.tif A\n;ENDOFBLOCK\n"
        ";HOTSPOTBLOCK\nENTRY 0\n1;1;2;2 ;JUMP 1\nENDOFLIST\nENTRY 99999999999999999999\n1;1;2;2 ;JUMP 1\n"
        "ENDOFLIST\nENTRY -1\n1;1;2;2 ;JUMP 1\nENDOFLIST\nENTRY 1\n1;1;2;2 ;JUMP 2147483648\nENDOFLIST\n"
        ";ENDOFBLOCK\n"
        ";PAGEOVERLAYS\nENTRY 2\nSTRETCHIE 1 2 3 4 x.tif\nENDOFLIST\n;ENDOFBLOCK\n";
    CDocumentModel model;
    ReadText(text, model);
    CPageNode* page = Page(model, 1);
    ASSERT_EQ(page->GetHotspotsLayer()->GetEntityCount(), 1);
    auto* action = static_cast<CActionBlock*>(page->GetHotspotsLayer()->GetEntity(0)->GetBlock(kActionBlock));
    EXPECT_EQ(action->GetActionType(), 1);  // no such page: left unresolved
    // Three is the item count of a page without overlays, so the entry for the absent page 2 has
    // not ended up on page 1.
    EXPECT_EQ(page->GetItemCount(), 3);
}

// --- writing

CPageNode* Add(CDocumentModel& model, CPageNode* parent, int kind, const std::string& title,
               const std::string& image = "") {
    // InsertPage takes the page over from the unique_ptr, so the code goes on with the returned
    // pointer.
    auto made = std::make_unique<CPageNode>(kind, title);
    CPageNode* page = (parent ? parent : model.GetRoot())->InsertPage(made, kInsertLastChild);
    page->SetImageFile(image, false);
    return page;
}

// The five points follow the order the reader uses for a rectangle, starting at (x1, y2) and
// closing there. With y pointing up, y1 is the upper edge and has the larger value.
CEntity* AddRect(CLayer* layer, double x1, double y1, double x2, double y2, int colour) {
    CEntity* e = layer->NewEntity(kRectangularHotspot);
    auto* b = static_cast<CPointListBlock*>(e->NewBlock(kPointListBlock));
    for (const CVector3& p :
         {CVector3(x1, y2), CVector3(x1, y1), CVector3(x2, y1), CVector3(x2, y2), CVector3(x1, y2)})
        b->AddPoint(p);
    b->SetStrokeColor(colour);
    b->SetFillColor(colour);
    // Filled unless transparent, as a hotspot read from a line document is.
    b->SetFilled((colour & 0x40000000) == 0);
    // The action block is left empty on purpose. The writer puts a harmless remark in its place,
    // because the reader takes a hotspot line without action as the end of the list.
    e->NewBlock(kActionBlock);
    return e;
}

// A document with every page kind, rotation, hotspot kind and style, action, overlay and colour.
void BuildRichDocument(CDocumentModel& model) {
    ASSERT_EQ(model.NewDocument(), ZV_OK);
    model.SetTitle("Tower \"B\"\r\nrevision 3");
    model.SetZoomState(2);
    model.SetInitialPage(2);
    model.SetBanner("Internal\nuse");
    CPageNode* folder = Add(model, nullptr, kFolderKind, "Architectural", "cover sheet.tif");
    // In document order the folder is page 1, these four sheets are 2 to 5, the empty folder is 6,
    // the external document 7 and the empty page 8. The expected text of the layout test depends
    // on these numbers.
    CPageNode* pages[4];
    for (int r = 0; r < 4; ++r) {
        pages[r] =
            Add(model, folder, kPageKind, "Sheet A-" + std::to_string(r), "A" + std::to_string(r) + ".tif");
        pages[r]->SetRotation(r);
    }
    CPageNode* empty = Add(model, nullptr, kFolderKind, "");
    Add(model, empty, kExternalDocumentKind, "Survey", "other.twd");
    Add(model, nullptr, kPageKind, "", "");

    // Page 1 of the folder: calibrated, shown at 200 dpi (coordinates in inches).
    CPageNode* p = pages[0];
    p->SetScale(2.5);
    p->SetLinearUnitName("Survey \"ft\"\r\n");
    p->SetCoordinateRotation(0.75);
    // With 200 pixels to the inch and a scale of 2.5, one inch in the model is 200 / 2.5 = 80
    // units in the file.
    p->SetImageResolution(200);
    CLayer* h = p->GetHotspotsLayer();
    // Becomes 8;16;24;40: 0.1 x 80 and 0.2 x 80 for the corner, 0.3 x 80 and 0.5 x 80 for the
    // size. This colour is the default, so no colour word is written.
    AddRect(h, 0.1, -0.2, 0.4, -0.7, 0x20FFFF00);
    auto* jump = static_cast<CActionBlock*>(AddRect(h, 1, -1, 2, -2, 0x40DFDFDF)->GetBlock(kActionBlock));
    jump->SetTargetPage(pages[3]);
    jump->SetActionType(2);
    jump->SetZoomFlag(true);
    // Zoom corners are converted by the resolution alone and not by the page scale: the 1.25 of
    // the second corner becomes 250, and the extents of 1 and 0.75 inches become 200 and 150.
    jump->SetZoomCorner1({0.5, -0.5, 0});
    jump->SetZoomCorner2({1.5, -1.25, 0});
    auto* load = static_cast<CActionBlock*>(
        AddRect(h, 1, -1, 2, -2, static_cast<int>(0x80BFBFBF))->GetBlock(kActionBlock));
    load->SetDocumentFlag(true);
    load->SetActionType(1);
    // This page number belongs to the other document and is written as it stands.
    load->SetActionValue(4);
    load->SetDocumentPath("plans/other set.twd");
    auto* sound = static_cast<CActionBlock*>(AddRect(h, 1, -1, 2, -2, 0x102030)->GetBlock(kActionBlock));
    sound->SetSoundFlag(true);
    sound->SetSoundFile("bell.wav");
    static_cast<CActionBlock*>(AddRect(h, 1, -1, 2, -2, 0x102030)->GetBlock(kActionBlock))
        ->SetProgramCommand(1);
    static_cast<CActionBlock*>(AddRect(h, 1, -1, 2, -2, 0x102030)->GetBlock(kActionBlock))
        ->SetProgramCommand(2);
    auto* run = static_cast<CActionBlock*>(AddRect(h, 1, -1, 2, -2, 0x102030)->GetBlock(kActionBlock));
    run->SetCommandFlag(true);
    run->SetCommandText("viewer --page 2\r\nreadme.txt");
    auto* zoomOnly = static_cast<CActionBlock*>(AddRect(h, 1, -1, 2, -2, 0x102030)->GetBlock(kActionBlock));
    zoomOnly->SetZoomFlag(true);
    zoomOnly->SetZoomCorner1({10, 20, 0});
    // The z of -11 says that the corners hold file numbers already, so 10 20 30 40 is written
    // unchanged in spite of the page's resolution.
    zoomOnly->SetZoomCorner2({30, 40, -11});
    CEntity* round = h->NewEntity(kRoundHotspot);
    auto* arc = static_cast<CArcBlock*>(round->NewBlock(kArcBlock));
    arc->SetThirdPoint({1, -1, 0});
    // A radius of 0.25 inches is 20 units in the file, written as the diameter 40 after the width
    // -1.
    arc->SetFirstPoint({1.25, -1, 0});
    arc->SetStrokeColor(0x40DFDFDF);
    round->NewBlock(kActionBlock);
    CEntity* labeled = h->NewEntity(kLabeledHotspot);
    auto* text = static_cast<CTextBlock*>(labeled->NewBlock(kTextBlock));
    text->SetText("Room \"12\"\r\nEast");
    text->SetJustification(3);
    // The file stores the full label height: 0.2 x 80 / 0.55 is about 29. The anchor's offset is
    // taken off again, which moves y from 40 to 30.
    text->SetCharHeight(0.2);
    text->SetAnchor({0.5, -0.5, 0});
    text->SetBackgroundColor(0x20FFFF00);
    labeled->NewBlock(kActionBlock);
    CLayer* overlays = p->AddLayer("", true, 0);
    CEntity* overlay = overlays->NewEntity(kImageOverlay);
    static_cast<CImageBlock*>(overlay->NewBlock(kImageBlock))->SetImageFile("Details/Stair.TIF");
    auto* outline = static_cast<CPointListBlock*>(overlay->NewBlock(kPointListBlock));
    for (const CVector3& q :
         {CVector3(0, -1), CVector3(0, 0), CVector3(1, 0), CVector3(1, -1), CVector3(0, -1)})
        outline->AddPoint(q);
    p->SetUseOwnColors(true);
    p->SetForegroundColor(0x0000FF);
    p->SetBackgroundColor(0xEEEEEE);

    // The other rotations: hotspots in pixels × scale, resolution unknown, as a reader leaves them.
    for (int r = 1; r < 4; ++r) {
        pages[r]->SetEntitiesInPixels(true);
        // A scale other than 1 makes the writer divide: page 4 has its box at x = 20 with width
        // 29, and the file gets 40 and 58.
        pages[r]->SetScale(r == 2 ? 0.5 : 1.0);
        AddRect(pages[r]->GetHotspotsLayer(), 10 * r, -20, 10 * r + 29, -61, 0x20FFFF00);
    }
}

TEST(LineDocWriter, WriteReadWriteGivesTheSameBytes) {
    for (int code : {0, 1}) {
        SCOPED_TRACE(code);
        CDocumentModel model;
        BuildRichDocument(model);
        const std::string path = Temp("rich-" + std::to_string(code) + ".twd");
        ASSERT_EQ(model.Save(path.c_str(), code ? DOC_TYPE_TWENC : DOC_TYPE_TWDOC, code, "", false, false),
                  ZV_OK);
        const std::string first = ReadFile(path);
        EXPECT_EQ(first.substr(0, 5), code ? "TWENC" : "TWDOC");
        std::string pages;
        // Each round saves over the file it has just read, so a small drift in a number would add
        // up and show in a later round.
        for (int round = 0; round < 3; ++round) {
            CDocumentModel again;
            ASSERT_EQ(again.Load(path.c_str(), "", 0), ZV_OK);
            // The first reload is the yardstick, not the built model, because the format can't
            // hold the folder's image and an empty folder title comes back as the placeholder
            // text.
            if (round == 0) pages = Pages(again);
            EXPECT_EQ(Pages(again), pages);
            EXPECT_EQ(again.GetPageCount(), model.GetPageCount());
            ASSERT_EQ(
                again.Save(path.c_str(), code ? DOC_TYPE_TWENC : DOC_TYPE_TWDOC, code, "", false, false),
                ZV_OK);
            EXPECT_EQ(ReadFile(path), first) << "round " << round;
        }
    }
}

TEST(LineDocWriter, WritesTheLayoutAndMendsWhatWouldBreakIt) {
    CDocumentModel model;
    BuildRichDocument(model);
    const std::string text = Written(model);
    // Texts are altered where they would break a line. Each carriage return or line feed in the
    // title, unit name and command becomes a blank, whereas a label gets one blank for the pair
    // and single quotes for its double ones. Page 3 and page 5 have no calibration entry, as their
    // scale is 1. The lone separator line is the page without name and title, which would
    // otherwise be an empty line.
    const std::string expectedStart =
        "TWDOC;VERZX2000.1.0;YFIT;JUMP2 Tower \"B\"  revision 3\n"
        "FNI Architectural\n"  // the folder's image has no place in the format
        "A0.tif;INDENT2 Sheet A-0\n"
        "A1.tif;ROTATE1;INDENT2 Sheet A-1\n"
        "A2.tif;ROTATE2;INDENT2 Sheet A-2\n"
        "A3.tif;ROTATE3;INDENT2 Sheet A-3\n"
        "FNI\n"
        "other.twd;INDENT2 %ExternalDocument%Survey\n"
        "<|>\n"
        ";ENDOFBLOCK\n"
        ";CALIBRATION\n"
        "ENTRY 2 2.50000 \"Survey ft  \" 0.75000\n"
        "ENTRY 4 0.50000 \"Inches\" 0.00000\n"
        ";ENDOFBLOCK\n"
        ";PAGEOVERLAYS\n"
        "ENTRY 2\n"
        "DISPLAYCOLOR 255 0 0 238 238 238\n"
        "STRETCHIE 0 0 80 80 Details/Stair.TIF\n"
        "ENDOFLIST\n"
        ";ENDOFBLOCK\n"
        ";HOTSPOTBLOCK\n"
        "ENTRY 2\n"
        "8;16;24;40  REM Do Nothing...\n"
        "80;80;80;80;TRAN ;JPZM 5 250 100 200 150\n"
        "80;80;80;80;BUTT ;LDJP 4 plans/other set.twd\n"
        "80;80;80;80;RGBH;48;32;16 ;PWAV bell.wav\n"
        "80;80;80;80;RGBH;48;32;16 ;pgls\n"
        "80;80;80;80;RGBH;48;32;16 ;EXIT\n"
        "80;80;80;80;RGBH;48;32;16  viewer --page 2  readme.txt\n"
        "80;80;80;80;RGBH;48;32;16 ;ZOOM 10 20 30 40\n"
        "80;80;-1;40;TRAN  REM Do Nothing...\n"
        "40;30;-2;29 \"Room '12' East\"  REM Do Nothing...\n"
        "ENDOFLIST\n"
        "ENTRY 3\n"
        "10;20;29;41  REM Do Nothing...\n"
        "ENDOFLIST\n"
        "ENTRY 4\n"
        "40;40;58;82  REM Do Nothing...\n"
        "ENDOFLIST\n"
        "ENTRY 5\n"
        "30;20;29;41  REM Do Nothing...\n"
        "ENDOFLIST\n"
        ";ENDOFBLOCK\n"
        ";CONFIGURATION\nPROPRIETARYBANNER Internal use\n;ENDOFBLOCK\n";
    EXPECT_EQ(text, expectedStart);
}

// A shown page has its hotspots divided by the image resolution and turned with the page; a saved one
// must give the numbers it was read with, at every rotation, and keep them through more saves.
TEST(LineDocWriter, HotspotNumbersSurviveShowingAndSaving) {
    // One line of each shape, with sizes such as 29 and 101 that give uneven values when divided
    // by a resolution, so that a missing or wrong rounding shows.
    const std::string hotspots =
        "0;0;29;29 ;JUMP 1\n"
        "13;7;101;3;TRAN ;EXIT\n"
        "250;120;-1;21;BUTT ;pgls\n"
        "40;60;-2;30 \"Label text\" ;ZOOM 1 2 3 4\n";
    for (int rotation = 0; rotation < 4; ++rotation) {
        // A resolution of -1 stands for an unknown one; the numbers have to survive that as well.
        for (double resolution : {100.0, 200.0, -1.0}) {
            SCOPED_TRACE(std::to_string(rotation) + " at " + std::to_string(resolution));
            const std::string keyword = rotation ? ";ROTATE" + std::to_string(rotation) : "";
            // The scale of 3 adds a multiplication on reading and a division on writing to the
            // conversions that must cancel out.
            const std::string text =
                "TWDOC T\na.tif" + keyword +
                " A\n;ENDOFBLOCK\n;CALIBRATION\nENTRY 1 3.00000 \"Feet\" 0.00000\n;ENDOFBLOCK\n"
                ";HOTSPOTBLOCK\nENTRY 1\n" +
                hotspots + "ENDOFLIST\n;ENDOFBLOCK\n";
            CDocumentModel model;
            ReadText(text, model);
            CPageNode* page = Page(model, 1);
            for (int save = 0; save < 3; ++save) {
                // What showing the page does: divide by the resolution, then turn with the page.
                page->SetImageResolution(resolution);
                page->SetEntitiesInPixels(false);
                page->DivideEntitiesByResolution();
                // Cosine and sine of the quarter turns, indexed by the page's rotation, so that
                // exact integers are used rather than values rounded from an angle.
                static const double kCos[4] = {1, 0, -1, 0};
                static const double kSin[4] = {0, 1, 0, -1};
                page->RotateEntities(kCos[rotation], kSin[rotation]);
                const std::string written = Written(model);
                // The search begins at the hotspot section, because the calibration section ahead
                // of it has an entry for page 1 too. The 8 added below is the length of the entry
                // line with its line break.
                const std::size_t at = written.find("ENTRY 1\n", written.find(";HOTSPOTBLOCK"));
                ASSERT_NE(at, std::string::npos);
                std::string list = written.substr(at + 8, hotspots.size());
                EXPECT_EQ(list, hotspots);
                // Goes on with the text just written, so three passes build on one another.
                // Reading replaces the pages, which is why the page is fetched again.
                ReadText(written, model);
                page = Page(model, 1);
            }
        }
    }
}

// A hotspot made in the program (an outline, unfilled, jumping to a page by id) saved as a tagged
// document, reopened and saved as a line document: it still jumps to its page and comes back as no box
// over the sheet; a filled one keeps the colour that shows.
TEST(LineDocWriter, AJumpByIdAndAnOutlineSurviveATaggedDocumentSavedAsALineDocument) {
    CDocumentModel made;
    ASSERT_EQ(made.NewDocument(), ZV_OK);
    CPageNode* cover = Add(made, nullptr, kPageKind, "Cover", "cover.tif");
    CPageNode* plan = Add(made, nullptr, kPageKind, "A-101", "a101.tif");
    struct Shape {
        int stroke;
        bool filled;
        int fill;
    };
    // In the filled shape stroke and fill differ, so the test can tell which of the two colours
    // reached the file. The unfilled one has a black stroke and a white fill, neither of which may
    // come back as a box.
    const Shape shapes[] = {{0x000000, false, 0xFFFFFF}, {0x0000FF, true, 0x00FF00}};
    for (const Shape& sh : shapes) {
        CEntity* hotspot = cover->GetHotspotsLayer()->NewEntity(kRectangularHotspot);
        auto* outline = static_cast<CPointListBlock*>(hotspot->NewBlock(kPointListBlock));
        outline->GetPoints() = {{1, -1, 0}, {3, -1, 0}, {3, -2, 0}, {1, -2, 0}, {1, -1, 0}};
        outline->SetStrokeColor(sh.stroke);
        outline->SetFilled(sh.filled);
        outline->SetFillColor(sh.fill);
        auto* action = static_cast<CActionBlock*>(hotspot->NewBlock(kActionBlock));
        action->SetTargetPage(plan);
        action->SetActionType(2);
    }
    const std::string tagged = Temp("made.zemFR");
    // The detour through a tagged file matters: the reopened jump no longer comes with the pointer
    // set above, and the target has to be found again when the line text is written.
    ASSERT_EQ(made.Save(tagged.c_str(), 2, 0, nullptr, false, false), ZV_OK);
    CDocumentModel reopened;
    ASSERT_EQ(reopened.Load(tagged.c_str(), nullptr, 0), ZV_OK);

    const std::string text = Written(reopened);
    CDocumentModel back;
    ReadText(text, back);
    CLayer* hotspots = Page(back, 1)->GetHotspotsLayer();
    // The indexes below are used against both the hotspots and the shapes table, so the counts
    // must agree first.
    ASSERT_EQ(hotspots->GetEntityCount(), 2) << text;
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        CEntity* e = hotspots->GetEntity(i);
        auto* action = static_cast<CActionBlock*>(e->GetBlock(kActionBlock));
        ASSERT_NE(action, nullptr);
        EXPECT_EQ(action->ResolveTargetPage(), Page(back, 2)) << text;
        auto* shape = static_cast<CPointListBlock*>(e->GetBlock(kPointListBlock));
        ASSERT_NE(shape, nullptr);
        const unsigned fill = static_cast<unsigned>(shape->GetFillColor());
        if (shapes[i].filled) {
            EXPECT_EQ(fill, 0x00FF00u);
        } else {
            // The program's own hotspot look, not the outline's black as a filled box.
            EXPECT_NE(fill & 0x20000000u, 0u) << std::hex << fill;
        }
    }
    // The plan is the second page, so both jumps must carry its number, and -1, written for a
    // target that is not found, must not appear.
    EXPECT_NE(text.find(";JUMP 2\n"), std::string::npos) << text;
    EXPECT_EQ(text.find(";JUMP -1"), std::string::npos) << text;
}

// A folder with an image keeps its children; the format has no place for the folder's image.
TEST(LineDocWriter, FoldersKeepTheirChildrenAndBlanksStayInNames) {
    CDocumentModel model;
    ASSERT_EQ(model.NewDocument(), ZV_OK);
    CPageNode* withImage = Add(model, nullptr, kFolderKind, "Menu", "menu page.tif");
    Add(model, withImage, kPageKind, "Inside", "in side.tif");
    // The format has one folder line for both folder kinds, so this one returns as kind 1, the
    // ordinary folder.
    CPageNode* pdf = Add(model, nullptr, kPdfTiffFolderKind, "Converted", "");
    Add(model, pdf, kPageKind, "Page", "p.tif");
    CDocumentModel again;
    ReadText(Written(model), again);
    EXPECT_EQ(Pages(again), "1:1:|Menu@0\n2:0:in side.tif|Inside@0\n1:1:|Converted@0\n2:0:p.tif|Page@0\n");
}

// Only a folder line opens a level: deeper lines after a page or an external document are siblings
// under the last folder line. The fixture is typed by hand from the format's rules.
TEST(LineDocReader, DeeperLinesAfterAPageStaySiblingsUnderTheLastFolder) {
    CDocumentModel model;
    ASSERT_EQ(model.NewDocument(), ZV_OK);
    CLineDocFormat reader(0);
    // The temporary path lives until the end of the statement, so its c_str stays valid during the
    // read.
    reader.Read((fs::path(ZEM_SOURCE_DIR) / "testdata/twd/tree-rule.twd").c_str(), &model, 0);
    struct Expected {
        const char* title;
        int kind;
        const char* reference;
        const char* parent;  // "" for the root
        int indent;          // the depth in the tree the page lands at
    };
    const Expected expected[] = {
        {"Folder A", kFolderKind, "", "", 1},
        {"Page A1", kPageKind, "a1.tif", "Folder A", 2},
        {"Page A2", kPageKind, "a2.tif", "Folder A", 2},
        {"Folder B", kFolderKind, "", "Folder A", 2},
        {"Page B1", kPageKind, "b1.tif", "Folder B", 3},
        {"Ext", kExternalDocumentKind, "x.doc", "Folder B", 3},
        {"Page Y", kPageKind, "y.tif", "Folder B", 3},
        {"Top", kPageKind, "top.tif", "", 1},
    };
    std::vector<CPageNode*> pages;
    model.CollectPages(&pages, nullptr);
    ASSERT_EQ(pages.size(), std::size(expected));
    for (std::size_t i = 0; i < pages.size(); ++i) {
        SCOPED_TRACE(expected[i].title);
        EXPECT_EQ(pages[i]->GetTitle(), expected[i].title);
        EXPECT_EQ(pages[i]->GetKind(), expected[i].kind);
        EXPECT_EQ(pages[i]->GetImageFile(false), expected[i].reference);
        const CPageNode* parent = pages[i]->GetParent();
        // The root is expressed as an empty string in the table; the other parents are recognised
        // by title, which works because the titles are unique.
        EXPECT_EQ(parent == model.GetRoot() ? std::string() : parent->GetTitle(), expected[i].parent);
        EXPECT_EQ(pages[i]->GetIndent(), expected[i].indent);
        // Ties having children to being a folder: a page followed by a deeper line must still have
        // none.
        EXPECT_EQ(pages[i]->GetChildCount() > 0, std::string_view(expected[i].title).starts_with("Folder"));
    }
    EXPECT_EQ(model.GetTitle(), "Tree rule");
}

// Names that look like the page line's own keywords, or like an end line, come back as they were.
TEST(LineDocWriter, KeywordLikeNamesComeBackUnchanged) {
    struct Case {
        const char* reference;
        const char* title;
        int rotation;
    };
    // The names hold a keyword at the end, in the middle, in lower case, incomplete or at the
    // start of the line, and the last title equals the placeholder for a folder without image.
    const Case cases[] = {
        {"a;INDENTx.tif", "x;INDENT2 y", 1},
        {"5;INDENT.tif", "", 0},
        {";END.tif", "End", 2},
        {"b.tif;ROTATE", "", 0},
        {"c.tif", "title;INDENT2", 0},
        {"d;rotate3.tif", "t", 2},
        {"e.tif", "Folder\\nNo Image", 0},
    };
    CDocumentModel model;
    ASSERT_EQ(model.NewDocument(), ZV_OK);
    CPageNode* folder = Add(model, nullptr, kFolderKind, "F", "");
    // Each case is added at the top level and inside the folder, because the second line carries a
    // real INDENT keyword next to the one that belongs to the name.
    for (const Case& c : cases) {
        Add(model, nullptr, kPageKind, c.title, c.reference)->SetRotation(c.rotation);
        Add(model, folder, kPageKind, c.title, c.reference)->SetRotation(c.rotation);
    }
    const std::string first = Written(model);
    CDocumentModel again;
    ReadText(first, again);
    // Compares with the model itself rather than with a first reload, so a change made on the very
    // first writing is noticed.
    EXPECT_EQ(Pages(again), Pages(model)) << first;
    EXPECT_EQ(Written(again), first);
}

TEST(LineDocWriter, AJumpFollowsItsPageAndALostTargetIsWrittenAsMinusOne) {
    CDocumentModel model;
    // ReadText has resolved both jumps to page pointers, so their numbers are worked out again
    // from the tree when the text is written.
    ReadText(
        "TWDOC T\na.tif A\nb.tif B\nc.tif C\n;ENDOFBLOCK\n;HOTSPOTBLOCK\nENTRY 1\n1;1;2;2 ;JUMP 3\n"
        "1;1;2;2 ;JUMP 2\nENDOFLIST\n;ENDOFBLOCK\n",
        model);
    // Page 2 goes: the jump to the third page now names page 2, the jump to page 2 names none.
    Page(model, 2)->RemoveAndDelete();
    const std::string text = Written(model);
    EXPECT_NE(text.find("1;1;2;2 ;JUMP 2\n1;1;2;2 ;JUMP -1\n"), std::string::npos) << text;
}

// --- scrambled documents, the companion file, bad input

int RunKeystreamScript(const std::string& in, const std::string& out) {
    // The paths stand in single quotes, which protects blanks but requires that they hold no
    // single quote themselves. The result is that of the command, 0 for success.
    const std::string command = std::string("python3 '") + ZEM_SOURCE_DIR +
                                "/scripts/keystream-check.py' --twenc '" + in + "' '" + out + "'";
    return std::system(command.c_str());
}

TEST(LineDocTwenc, ReadsWhatTheSecondImplementationScramblesAndWritesWhatItDescrambles) {
    // Tries an empty program first, so that a machine without the interpreter skips the test
    // instead of failing it.
    if (std::system("python3 -c pass >/dev/null 2>&1") != 0) GTEST_SKIP() << "no python3";
    const std::string text =
        "TWENC;JUMP2 Scrambled set\n\na.tif;ROTATE1 First\nFNI Folder\nb.tif;INDENT2 Second\n"
        ";ENDOFBLOCK\n;HOTSPOTBLOCK\nENTRY 1\n5;6;7;8 ;JUMP 3\nENDOFLIST\n;ENDOFBLOCK\n";
    const std::string plain = Temp("twenc-plain.txt");
    const std::string scrambled = Temp("twenc-in.twd");
    WriteFile(plain, text);
    ASSERT_EQ(RunKeystreamScript(plain, scrambled), 0);
    // Makes sure the script did scramble something; otherwise the load below would prove nothing.
    // The five signature letters are left out, as they stay readable.
    ASSERT_NE(ReadFile(scrambled).substr(5), text.substr(5));
    CDocumentModel model;
    ASSERT_EQ(model.Load(scrambled.c_str(), "", 0), ZV_OK);
    int type = 0, code = 0;
    model.GetFormat(type, code);
    EXPECT_EQ(type, DOC_TYPE_TWENC);
    EXPECT_EQ(model.GetTitle(), "Scrambled set");
    EXPECT_EQ(Pages(model), "1:0:a.tif|First@1\n1:1:|Folder@0\n2:0:b.tif|Second@0\n");
    auto* jump =
        static_cast<CActionBlock*>(Page(model, 1)->GetHotspotsLayer()->GetEntity(0)->GetBlock(kActionBlock));
    // The jump names page 3, the folder's child, so folders are counted in the numbering.
    EXPECT_EQ(jump->GetTargetPage(), Page(model, 3));

    const std::string saved = Temp("twenc-out.twd");
    ASSERT_EQ(model.Save(saved.c_str(), DOC_TYPE_TWENC, 1, "", false, false), ZV_OK);
    const std::string back = Temp("twenc-back.txt");
    ASSERT_EQ(RunKeystreamScript(saved, back), 0);
    // The saved file is descrambled by the script and compared with the writer's plain text, which
    // checks the scrambling by other means than this program's own reader.
    const std::string expected = "TWENC" + Written(model, 1).substr(5);
    EXPECT_EQ(ReadFile(back), expected);
    EXPECT_EQ(expected.substr(0, 25), "TWENC;VERZX2000.1.0;JUMP2");
}

TEST(LineDocCompanion, PathReplacesOnlyTheFileNamesExtension) {
    // A dot in a folder name is no extension, with either kind of slash, and neither is the dot a
    // file name begins with: .hidden becomes .hidden.twa. Of several dots in the name the last one
    // counts.
    const std::pair<const char*, const char*> cases[] = {
        {"/jobs/v1.2/set.twd", "/jobs/v1.2/set.twa"},
        {"/jobs/v1.2/set", "/jobs/v1.2/set.twa"},
        {"plan.b.TWD", "plan.b.twa"},
        {"C:\\Jobs.old\\A.twd", "C:\\Jobs.old\\A.twa"},
        {"/x/.hidden", "/x/.hidden.twa"},
    };
    for (const auto& [path, expected] : cases) EXPECT_EQ(AnnotationFilePath(path), expected) << path;
}

// The limits every reader holds a file to: folders 256 deep, texts of 2 MB.
TEST(LineDocBadInput, FoldersDeeperThanAnyDrawingSetAndHugeTitlesAreRefused) {
    // Each limit is tried at its last allowed value and beyond it. The text limit covers the whole
    // page line: "a.tif " has 6 characters, so 6 fewer letters fill exactly 2097152 bytes, and the
    // full number makes 2097158.
    struct Case {
        const char* what;
        std::string line;
        const char* place;  // "" when the line reads
    } cases[] = {
        {"256 levels", "a.tif;INDENT256 A", ""},
        {"257 levels", "a.tif;INDENT257 A",
         "page line 1 has the indent 257, deeper than any drawing set nests (256)"},
        {"a title of 2 MB", "a.tif " + std::string(DOC_MAX_TEXT - 6, 't'), ""},
        {"a title beyond 2 MB", "a.tif " + std::string(DOC_MAX_TEXT, 't'),
         "page line 1 is 2097158 bytes long, longer than any title a document holds (2097152)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string text = "TWDOC T\n" + c.line + "\n;ENDOFBLOCK\n";
        CDocumentModel model;
        ASSERT_EQ(model.NewDocument(), ZV_OK);
        CLineDocFormat reader(0);
        reader.AttachBuffer(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
        const ZV_ERR e = Thrown([&] { reader.ReadLoaded(&model); });
        EXPECT_EQ(e, *c.place ? ZV_ERR_CORRUPT : ZV_OK);
        // For the rows that read, this also checks that the failure of the row before has been
        // cleared.
        EXPECT_EQ(LastDocReadFailure().place, c.place);
    }
}

// This program writes every level of its tree, so a jump of levels in its own document is damage; a
// predecessor's file may skip levels and reads as before.
TEST(LineDocBadInput, AnIndentThatSkipsLevelsIsRefusedInTheProgramsOwnDocuments) {
    // The folder stands on level 1, so the deepest line that may follow it is level 2; this one
    // says 3.
    const std::string body =
        "FNI F\na.tif;INDENT3 A\n;ENDOFBLOCK\n;CONFIGURATION\nPROPRIETARYBANNER \n;ENDOFBLOCK\n";
    for (const bool ours : {true, false}) {
        SCOPED_TRACE(ours ? "written by this program" : "a predecessor's");
        // The version word in the header is what marks the program's own documents. The rest of
        // the text is the same for both, so the different results come from that word alone.
        const std::string text = (ours ? "TWDOC;VERZX2000.1.0;JUMP1 T\n" : "TWDOC T\n") + body;
        CDocumentModel model;
        ASSERT_EQ(model.NewDocument(), ZV_OK);
        CLineDocFormat reader(0);
        reader.AttachBuffer(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
        const ZV_ERR e = Thrown([&] { reader.ReadLoaded(&model); });
        if (ours) {
            EXPECT_EQ(e, ZV_ERR_CORRUPT);
            EXPECT_EQ(
                LastDocReadFailure().place,
                "page line 2 has the indent 3, more than one level below the folder it follows (level 1)");
        } else {
            EXPECT_EQ(e, ZV_OK);
            EXPECT_EQ(model.GetPageCount(), 2);
        }
    }
}

TEST(LineDocCompanion, AMissingFileIsIgnoredADamagedOneFailsTheRead) {
    // The folder's name contains a dot, so a search for the last dot in the whole path would go
    // wrong for a file without extension.
    const fs::path folder = TestEnvironment::TempFolder() / "v1.2";
    fs::create_directories(folder);
    const std::string path = (folder / "set.twd").string();
    WriteFile(path, "TWDOC Set\na.tif A\n;ENDOFBLOCK\n");
    // A file named by the folder's "." must not be taken for the companion.
    WriteFile((TestEnvironment::TempFolder() / "v1.twa").string(), "garbage");
    CDocumentModel model;
    ASSERT_EQ(model.Load(path.c_str(), "", 0), ZV_OK);
    EXPECT_EQ(model.GetPageCount(), 1);

    WriteFile((folder / "set.twa").string(), "not an annotation file");
    // Loads into the model that still holds the page from the first load; a failed read must leave
    // it empty and not with the former content.
    EXPECT_EQ(model.Load(path.c_str(), "", 0), ZV_ERR_CORRUPT);
    EXPECT_EQ(model.GetPageCount(), 0);  // reset
    // The refused file is the markup file beside the document, and it is named.
    const std::string twa = (folder / "set.twa").string();
    EXPECT_EQ(LastDocReadFailure().place,
              "its markup file \"" + twa + "\" cannot be read (" + ErrorCodeText(ZV_ERR_CORRUPT) + ")");
    fs::remove(folder / "set.twa");
    // A folder under the companion's name exists but can't be read as a file, so it is not treated
    // like a missing one.
    fs::create_directory(folder / "set.twa");
    EXPECT_EQ(model.Load(path.c_str(), "", 0), ZV_ERR_READ);
    // Searching backwards from position 0 finds the text only at the very start, so this compares
    // the beginning and leaves the reason after it open.
    EXPECT_EQ(LastDocReadFailure().place.rfind("its markup file \"" + twa + "\"", 0), 0u);
    fs::remove(folder / "set.twa");
}

TEST(LineDocBadInput, TruncatedHugeAndNulInputsReadWhatTheyCan) {
    CDocumentModel rich;
    BuildRichDocument(rich);
    const std::string text = Written(rich);
    // Cut anywhere short of its end, a written document is refused and the place is named.
    for (std::size_t cut = 20; cut < text.size(); cut += 7) {
        SCOPED_TRACE(cut);
        CDocumentModel model;
        ASSERT_EQ(model.NewDocument(), ZV_OK);
        CLineDocFormat reader(0);
        reader.AttachBuffer(reinterpret_cast<const std::uint8_t*>(text.data()), cut);
        EXPECT_EQ(Thrown([&] { reader.ReadLoaded(&model); }), ZV_ERR_CORRUPT);
        EXPECT_EQ(LastDocReadFailure().place.rfind("it breaks off ", 0), 0u) << LastDocReadFailure().place;
    }
    {
        CDocumentModel whole;
        ReadText(text, whole);
        EXPECT_EQ(whole.GetPageCount(), rich.GetPageCount());
        EXPECT_TRUE(LastDocReadFailure().place.empty());
    }
    // A zero byte ends the text.
    std::string withNul = "TWDOC T\na.tif A\nb.tif B\n;ENDOFBLOCK\n";
    // The header has no version word, so the text is read as far as it goes and is not refused for
    // the missing end of its page list.
    withNul[withNul.find("b.tif")] = '\0';
    CDocumentModel model;
    ReadText(withNul, model);
    EXPECT_EQ(model.GetPageCount(), 1);
    // Huge numbers hold at the int range; an indent that deep is beyond any tree and is refused.
    {
        const std::string deep = "TWDOC T\na.tif;INDENT99999999999 A\n;ENDOFBLOCK\n";
        CDocumentModel refused;
        ASSERT_EQ(refused.NewDocument(), ZV_OK);
        CLineDocFormat reader(0);
        reader.AttachBuffer(reinterpret_cast<const std::uint8_t*>(deep.data()), deep.size());
        EXPECT_EQ(Thrown([&] { reader.ReadLoaded(&refused); }), ZV_ERR_CORRUPT);
    }
    ReadText(
        "TWDOC;JUMP99999999999999 T\na.tif A\n;ENDOFBLOCK\n;HOTSPOTBLOCK\nENTRY 1\n"
        "99999999999;-99999999999;99999999999;99999999999 ;JUMP 99999999999\nENDOFLIST\n;ENDOFBLOCK\n",
        model);
    // A number beyond int stops at the largest one instead of wrapping round to a negative page.
    EXPECT_EQ(model.GetInitialPage(), 2147483647);
    EXPECT_EQ(model.GetPageCount(), 1);
    // The hotspot is kept although its four numbers and its jump lie outside the int range.
    EXPECT_EQ(Page(model, 1)->GetHotspotsLayer()->GetEntityCount(), 1);
    // Windows-1252 text reads as UTF-8, and a label's marks count as characters, not bytes.
    ReadText(
        "TWDOC Caf\xE9\na.tif Stra\xDF"
        "e\n;ENDOFBLOCK\n;HOTSPOTBLOCK\nENTRY 1\n"
        "1;1;-2;9 \xE9"
        "Caf\xE9\"\xE9;JUMP 1\nENDOFLIST\n;ENDOFBLOCK\n",
        model);
    // The single byte E9 of the file becomes the two bytes C3 A9.
    EXPECT_EQ(model.GetTitle(), "Caf\xC3\xA9");
    EXPECT_EQ(Page(model, 1)->GetTitle(),
              "Stra\xC3\x9F"
              "e");
    CEntity* label = Page(model, 1)->GetHotspotsLayer()->GetEntity(0);
    ASSERT_NE(label, nullptr);
    // The mark in front of the label is itself an é, two bytes long once converted. Skipping a
    // single byte would leave half a character at the start of the text.
    EXPECT_EQ(static_cast<CTextBlock*>(label->GetBlock(kTextBlock))->GetText(), "Caf\xC3\xA9");
    EXPECT_EQ(static_cast<CActionBlock*>(label->GetBlock(kActionBlock))->GetActionType(), 2);
}

TEST(LineDocBadInput, AFailedSaveLeavesThePreviousFile) {
    CDocumentModel model;
    BuildRichDocument(model);
    const fs::path folder = TestEnvironment::TempFolder() / "readonly-twd";
    fs::create_directories(folder);
    const std::string path = (folder / "kept.twd").string();
    WriteFile(path, "previous");
    // Without write permission on the folder no file can be created or replaced in it, while the
    // existing one stays readable.
    fs::permissions(folder, fs::perms::owner_read | fs::perms::owner_exec);
    const ZV_ERR result = model.Save(path.c_str(), DOC_TYPE_TWDOC, 0, "", false, false);
    // The permissions are given back before anything can end the test, so that the temporary
    // folder can still be cleared.
    fs::permissions(folder, fs::perms::owner_all);
    if (::geteuid() == 0) GTEST_SKIP() << "root writes anyway";
    EXPECT_EQ(result, ZV_ERR_WRITE);
    EXPECT_EQ(ReadFile(path), "previous");
}

}  // namespace
