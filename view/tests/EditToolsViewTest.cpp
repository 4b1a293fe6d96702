// Choosing an entity to edit with the Edit tool, the hotspot colour and size rules, the pictures of the
// overlay and seal tools and Esc with the ellipse: on the real view, driven by commands and QTest mouse
// events, checked in the grabbed pixels, the status bar, the messages and the saved document.

#include <gtest/gtest.h>

#include <QImage>
#include <QTest>
#include <filesystem>
#include <fstream>
#include <memory>

#include "ViewTestSupport.h"
#include "markup/AnnotationPropertiesDlg.h"
#include "markup/ColorChooserDlg.h"
#include "markup/MarkupControls.h"
#include "model/document/PageViewData.h"
#include "model/document/Zoom.h"
#include "model/document/tests/DocumentTestSupport.h"
#include "model/library/ArcBlock.h"
#include "model/library/DocumentModel.h"
#include "model/library/EntityBlocks.h"
#include "model/library/ImageBlock.h"
#include "model/library/Layer.h"
#include "model/library/PageNode.h"
#include "model/library/TextBlock.h"
#include "platform/base/Profile.h"
#include "platform/testing/TestEnvironment.h"
#include "platform/ui/TestAnswerer.h"
#include "view/EntityDraw.h"
#include "view/TW2View1.h"

using namespace zem::view_test;
using zem::testing::TestEnvironment;
namespace fs = std::filesystem;

namespace {

// A sheet of 44 x 34 inches at 50 pixels to the inch, that is 2200 x 1700 pixels. At the 1:1 zoom
// set in Open, 50 window pixels are therefore one inch on the page.
constexpr int kDpi = 50, kW = 44 * kDpi, kH = 34 * kDpi;
constexpr int kViewW = 900, kViewH = 700;

// Holds one entry per pixel, all clear at first. The block is part of the scanned picture and not
// an entity, so clicking on it selects nothing.
TestPage SheetPage() {
    TestPage page;
    page.width = kW, page.height = kH;
    page.black.assign(size_t(kW) * kH, 0);
    // One black block, at the window's top left when the view shows the image's middle.
    page.Box(600, 500, 700, 600);
    return page;
}

// Gives each test a freshly written one-page document, opened in a real view at 1:1. Tests act
// through commands and mouse events and look at the result in Grab, the document's entities,
// host.status and the answerer's messages. Open may be called again within a test to load the
// document from disk, which drops unsaved entities and makes earlier page and entity pointers
// invalid.
class EditToolsViewTest : public ::testing::Test {
protected:
    void SetUp() override {
        folder = TestEnvironment::TempFolder() / "edittools";
        fs::create_directories(folder);
        // The picture has to exist before the document that refers to it. Both are written for
        // each test, because a test may save over documentPath.
        WriteG4Tiff((folder / "e101.tif").string(), SheetPage(), kDpi);
        documentPath = (folder / "sheet.zemFR").string();
        WriteDocumentOfImage(documentPath, (folder / "e101.tif").string());
        // Settings come before Open because the view reads them as it opens. Writing the Esc
        // setting here also undoes the value 1 that some tests leave behind.
        WriteProfileString("Screen Options", "Zoom Scale 200", "YES");
        WriteProfileInt("Magnifier Options", "Enable Magnifier", 0);
        WriteProfileInt("General Options", "Esc to Nav Tool", 0);
        Open();
    }
    void TearDown() override {
        // The view goes before the document it shows. The host pointer is cleared because it
        // points at a member of this fixture, which is about to be destroyed.
        view.reset();
        doc.reset();
        SetDocumentHost(nullptr);
    }
    // Closes whatever is open, in the same order as TearDown, and loads documentPath again. The
    // recording host is installed only after loading, so status texts from the loading itself do
    // not reach it.
    void Open() {
        view.reset();
        doc.reset();
        SetDocumentHost(nullptr);
        ASSERT_NO_FATAL_FAILURE(OpenInView(documentPath, kViewW, kViewH, kDpi, doc, view, page));
        page->SetScale(1.0);
        SetDocumentHost(&host);
        // Zoom and visible area are settled before returning, since Client works out click
        // positions from the view's map state.
        DocumentZoom(doc.get())->SetZoom(0, -1, 1000, 800);
        view->OnUpdate(nullptr, 0);
        view->UpdateVisibleArea();
    }
    // Rendering through grab paints the view at once, without waiting for a pending update. The
    // fixed format lets two shots be compared as whole images.
    QImage Grab() { return view->grab().toImage().convertToFormat(QImage::Format_RGB32); }
    // Turns a page point into a position for mouse events. PageToWindow leaves scrolling out, so
    // the positive part of each offset is taken off; a negative offset is centring and is already
    // included.
    QPoint Client(const CVector3& v) {
        const MapState st = view->GetMapState();
        const CPoint w = view->PageToWindow(v);
        return QPoint(w.x - std::max(0, st.x_off), w.y - std::max(0, st.y_off));
    }
    // Built by hand because QTest::mouseMove takes no held buttons, and a drag needs the left
    // button reported as down during the move.
    void Move(QPoint p, Qt::MouseButtons held = Qt::NoButton) {
        QMouseEvent move(QEvent::MouseMove, QPointF(p), QPointF(view->mapToGlobal(p)), Qt::NoButton, held,
                         Qt::NoModifier);
        QApplication::sendEvent(view.get(), &move);
    }
    // Moves through the half-way point first, so the view sees a real drag and not just a jump to
    // the end.
    void Drag(QPoint from, QPoint to) {
        QTest::mousePress(view.get(), Qt::LeftButton, Qt::NoModifier, from);
        Move((from + to) / 2, Qt::LeftButton);
        Move(to, Qt::LeftButton);
        QTest::mouseRelease(view.get(), Qt::LeftButton, Qt::NoModifier, to);
    }
    // The limits leave room for colours that are slightly off, such as red that has been through
    // JPEG.
    static bool Red(QRgb c) { return qRed(c) > 200 && qGreen(c) < 80 && qBlue(c) < 80; }
    static bool Yellow(QRgb c) { return qRed(c) > 200 && qGreen(c) > 200 && qBlue(c) < 60; }
    // Counts red pixels in a square of side 2r + 1, so r = 3 looks at up to 49. Pixels outside the
    // shot are skipped, which lets p lie near or beyond an edge.
    int RedAround(const QImage& shot, QPoint p, int r) {
        int n = 0;
        for (int y = p.y() - r; y <= p.y() + r; ++y)
            for (int x = p.x() - r; x <= p.x() + r; ++x)
                if (x >= 0 && y >= 0 && x < shot.width() && y < shot.height()) n += Red(shot.pixel(x, y));
        return n;
    }
    // A thick red polyline of the target layer through the page points.
    CEntity* RedPolyline(std::initializer_list<CVector3> points) {
        // Opens no undo group of its own; a test that wants the addition as one undo step puts the
        // group around the call. The returned pointer is good until the next Open or until the
        // addition is undone.
        CEntity* e = doc->NewEntity(kPolyline, view->GetTargetLayer(page));
        auto* list = static_cast<CPointListBlock*>(e->NewBlock(kPointListBlock));
        for (const CVector3& p : points) list->AddPoint(p);
        // A COLORREF keeps red in its low byte, so 0x0000FF is pure red.
        list->SetStrokeColor(0x0000FF);
        list->SetStrokeWidth(-5);
        view->update();
        return e;
    }
    // Returns a copy, so points taken before an action can be compared with those after it. The
    // entity must have a point list block.
    static std::vector<CVector3> PointsOf(CEntity* e) {
        return static_cast<CPointListBlock*>(e->GetBlock(kPointListBlock))->GetPoints();
    }

    fs::path folder;
    std::string documentPath;
    // Supplies the answers to file choosers and dialogs and records the messages shown. It is
    // declared before scope, so scope is destroyed first and never refers to a dead answerer.
    CTestAnswerer answerer;
    CScopedAnswerer scope{answerer};
    RecordingHost host;
    std::unique_ptr<CTW2Doc1> doc;
    std::unique_ptr<CTW2View1> view;
    // Set again by each Open and invalid once the document is closed.
    CPageNode* page = nullptr;
};

}  // namespace

// Follows one edit from click to file. Command 32913 selects tool 19, a click that hits an entity
// moves on to tool 29 with that entity being edited, and the dragged vertex must show in the
// block, in the pixels and in the reopened document.
TEST_F(EditToolsViewTest, AClickWithTheEditToolShowsTheHandlesAndTheDraggedVertexIsSavedWhereItWent) {
    CEntity* e = RedPolyline({CVector3(18, -15), CVector3(20, -15), CVector3(22, -17)});
    ASSERT_TRUE(view->OnCmdMsg(32913, nullptr));  // Tools > Edit
    ASSERT_EQ(doc->GetCurrentTool(), 19);
    // A click on the middle of the first segment: the polyline gets its yellow handles.
    QTest::mouseClick(view.get(), Qt::LeftButton, Qt::NoModifier, Client(CVector3(19, -15)));
    ASSERT_EQ(doc->GetCurrentTool(), 29);
    ASSERT_EQ(view->GetEditedEntity(), e);
    QImage shot = Grab();
    for (const CVector3& v : PointsOf(e)) EXPECT_TRUE(Yellow(shot.pixel(Client(v) + QPoint(1, 1))));
    EXPECT_EQ(host.status[0].find("not available"), std::string::npos) << host.status[0];

    // The last vertex dragged one inch to the left and one inch down.
    const QPoint last = Client(CVector3(22, -17));
    // 50 pixels left and 50 down are one inch each way. Page y grows upwards, so (22, -17) becomes
    // (21, -18).
    Drag(last, last + QPoint(-50, 50));
    ASSERT_EQ(PointsOf(e).size(), 3u);
    EXPECT_NEAR(PointsOf(e)[2].x, 21, 1e-9);
    EXPECT_NEAR(PointsOf(e)[2].y, -18, 1e-9);
    shot = Grab();
    // The line now runs from (20, -15) towards (21, -18): red half-way, none where the old end was.
    EXPECT_GT(RedAround(shot, Client(CVector3(20.5, -16.5)), 3), 0);
    // (21.5, -16.5) lies on the old segment from (20, -15) to (22, -17), and the new line passes
    // 50 pixels to its left at that height. Red here would mean that the old line was not erased.
    EXPECT_EQ(RedAround(shot, Client(CVector3(21.5, -16.5)), 3), 0);

    // Saved and opened again, the vertex is where it was dragged to.
    ASSERT_TRUE(doc->SaveToFile(documentPath.c_str(), 2, 2011, FALSE, FALSE, TRUE, FALSE));
    // Reading the file back proves that the vertex was saved and not merely changed in memory.
    // After this call e no longer points to an entity, so the polyline is looked up again.
    Open();
    const std::vector<CEntity*> lines = EntitiesOfType(page, kPolyline);
    ASSERT_EQ(lines.size(), 1u);
    const std::vector<CVector3> saved = PointsOf(lines[0]);
    ASSERT_EQ(saved.size(), 3u);
    EXPECT_NEAR(saved[2].x, 21, 1e-6);
    EXPECT_NEAR(saved[2].y, -18, 1e-6);
    EXPECT_GT(RedAround(Grab(), Client(CVector3(20.5, -16.5)), 3), 0);
}

TEST_F(EditToolsViewTest, ShiftClicksWithTheEditToolInsertVerticesWhereWorkedOutByHand) {
    // The polyline (18, -10), (22, -10), (22, -14); each click lies within the trap radius of a vertex.
    struct Case {
        // The clicks lie 0.1 or 0.06 inch from a vertex, which is 5 or 3 pixels.
        CVector3 click;
        std::vector<CVector3> expected;
    } cases[] = {
        // beside the first vertex, towards the second: between them
        {CVector3(18.1, -10), {CVector3(18, -10), CVector3(18.1, -10), CVector3(22, -10), CVector3(22, -14)}},
        // beside the first vertex, away from the second: a new first vertex
        {CVector3(17.94, -10),
         {CVector3(17.94, -10), CVector3(18, -10), CVector3(22, -10), CVector3(22, -14)}},
        // beside the middle vertex, nearer the last: between the middle and the last
        {CVector3(22, -10.1), {CVector3(18, -10), CVector3(22, -10), CVector3(22, -10.1), CVector3(22, -14)}},
        // beyond the last vertex: a new last vertex
        {CVector3(22, -14.06),
         {CVector3(18, -10), CVector3(22, -10), CVector3(22, -14), CVector3(22, -14.06)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.click.x << "," << c.click.y);
        // Reopening also removes the polyline of the previous case, so each case starts with three
        // vertices.
        Open();  // the page as saved: no polyline yet
        CEntity* e = RedPolyline({CVector3(18, -10), CVector3(22, -10), CVector3(22, -14)});
        ASSERT_TRUE(view->OnCmdMsg(32913, nullptr));
        // A plain click on the middle of the first segment starts the edit; the Shift click then
        // applies to the polyline being edited.
        QTest::mouseClick(view.get(), Qt::LeftButton, Qt::NoModifier, Client(CVector3(20, -10)));
        ASSERT_EQ(view->GetEditedEntity(), e);
        QTest::mouseClick(view.get(), Qt::LeftButton, Qt::ShiftModifier, Client(c.click));
        const std::vector<CVector3> got = PointsOf(e);
        // Stops the test before the loop could index past the end of expected.
        ASSERT_EQ(got.size(), c.expected.size());
        for (size_t i = 0; i < got.size(); ++i) {
            EXPECT_NEAR(got[i].x, c.expected[i].x, 0.021) << i;  // one window pixel is 0.02 inch
            EXPECT_NEAR(got[i].y, c.expected[i].y, 0.021) << i;
        }
        // The new vertex shows its handle.
        EXPECT_TRUE(Yellow(Grab().pixel(Client(c.click) + QPoint(1, 1))));
        // With the Esc setting at 0, leaving the edit returns to the Edit tool, ready for another
        // entity, and not to tool 0.
        view->OnCmdMsg(33918, nullptr);  // Esc ends the editing
        EXPECT_EQ(doc->GetCurrentTool(), 19);
    }
}

TEST_F(EditToolsViewTest, TheEditToolOnBarePageEditsNothingAndGoesBackToNavigatingOnlyWhenTheSettingSaysSo) {
    ASSERT_TRUE(view->OnCmdMsg(32913, nullptr));
    // This position shows the black block of the scan. A click there still misses, since no entity
    // lies on the page.
    QTest::mouseClick(view.get(), Qt::LeftButton, Qt::NoModifier, QPoint(100, 100));
    EXPECT_EQ(doc->GetCurrentTool(), 19);
    EXPECT_FALSE(view->IsEditingInPlace());
    WriteProfileInt("General Options", "Esc to Nav Tool", 1);
    Open();  // the view reads the setting as it opens
    ASSERT_TRUE(view->OnCmdMsg(32913, nullptr));
    QTest::mouseClick(view.get(), Qt::LeftButton, Qt::NoModifier, QPoint(100, 100));
    // The same miss with the setting at 1 leaves the Edit tool for tool 0.
    EXPECT_EQ(doc->GetCurrentTool(), 0);
}

TEST(HotspotColorTest, TheColourChoicesGiveTheirWords) {
    // Choice 4 returns the stored Color 3 word as it is. Choices 9 and -1, off either end, both
    // return the Color 7 value with 0x20000000 added: 0x00FF00 becomes 0x2000FF00.
    WriteProfileInt("Hotspot Options", "Color 7", 0x00FF00);
    WriteProfileInt("Hotspot Options", "Color 3", 0x123456);
    const struct {
        int choice, word;
    } cases[] = {{0, 0x40DFDFDF}, {1, int(0x80BFBFBFu)}, {4, 0x123456}, {9, 0x2000FF00}, {-1, 0x2000FF00}};
    for (const auto& c : cases) EXPECT_EQ(CTW2View1::HotspotColorWord(c.choice), c.word) << c.choice;
}

// A fixed size is applied about the centre, and a refused size must leave both shape and colour
// alone. Rectangles keep their outline in a point list, round hotspots in an arc block, so both
// are tried.
TEST_F(EditToolsViewTest, FixedHotspotSizesApplyAboutTheCentreAndSizesNotAboveZeroAreRefused) {
    CEntity* e = doc->NewEntity(kRectangularHotspot, page->GetHotspotsLayer());
    auto* list = static_cast<CPointListBlock*>(e->NewBlock(kPointListBlock));
    // Five points for four corners: the last repeats the first to close the outline, and a resize
    // has to move both.
    for (auto [x, y] : {std::pair{1.0, -2.0}, {1.0, -1.0}, {5.0, -1.0}, {5.0, -2.0}, {1.0, -2.0}})
        list->AddPoint(CVector3(x, y));
    CTW2View1::HotspotChoice choice;
    choice.color = 0;
    choice.fixedWidth = true;
    choice.width = "2.0";
    ASSERT_TRUE(view->ApplyHotspotChoice(e, choice));
    // The box runs from x = 1 to 5, so its centre is 3; a width of 2 reaches from 2 to 4.
    const double xs[] = {2, 2, 4, 4, 2};
    for (int i = 0; i < 5; ++i) EXPECT_NEAR(list->GetPoint(i).x, xs[i], 1e-12) << i;
    // Colour 0 is transparent: neither filled nor stroked.
    EXPECT_FALSE(list->GetFill());
    EXPECT_FALSE(list->IsStroked());

    // Besides zero and negative numbers the list holds text, nothing at all, a number with
    // something after it, and nan, which may parse as a number but is not above 0.
    for (const char* bad : {"0", "-3", "abc", "", "2x", "nan"}) {
        SCOPED_TRACE(bad);
        CTW2View1::HotspotChoice refused;
        // A colour other than the one already applied, so the fill check below would notice a
        // colour set before the size was tested.
        refused.color = 8;
        refused.fixedHeight = true;
        refused.height = bad;
        // Cleared for each value, so a message left from the one before cannot satisfy the search.
        host.status[0].clear();
        EXPECT_FALSE(view->ApplyHotspotChoice(e, refused));
        EXPECT_NE(host.status[0].find("number above 0"), std::string::npos);
        for (int i = 0; i < 5; ++i) EXPECT_NEAR(list->GetPoint(i).x, xs[i], 1e-12) << i;
        EXPECT_NEAR(list->GetPoint(0).y, -2, 1e-12);
        EXPECT_NEAR(list->GetPoint(1).y, -1, 1e-12);
        EXPECT_FALSE(list->GetFill());  // nor did the colour change
    }

    // A round hotspot of fixed diameter 3 becomes a full circle of that diameter about its centre.
    CEntity* round = doc->NewEntity(kRoundHotspot, page->GetHotspotsLayer());
    auto* arc = static_cast<CArcBlock*>(round->NewBlock(kArcBlock));
    // The third point is the centre, and equal first and second points make a full circle, here of
    // radius 1. Diameter 3 gives radius 1.5 and moves both points to x = 10 + 1.5 = 11.5.
    arc->SetThirdPoint(CVector3(10, -10));
    arc->SetFirstPoint(CVector3(11, -10));
    arc->SetSecondPoint(CVector3(11, -10));
    CTW2View1::HotspotChoice diameter;
    diameter.fixedDiameter = true;
    diameter.diameter = "3";
    ASSERT_TRUE(view->ApplyHotspotChoice(round, diameter));
    EXPECT_EQ(arc->GetFirstPoint(), CVector3(11.5, -10));
    EXPECT_EQ(arc->GetSecondPoint(), CVector3(11.5, -10));
    diameter.diameter = "-1";
    EXPECT_FALSE(view->ApplyHotspotChoice(round, diameter));
    EXPECT_EQ(arc->GetFirstPoint(), CVector3(11.5, -10));
}

// Which size keys are written depends on the current hotspot tool. With the round tool the
// diameter is stored, and the marker text in the first rectangle key must survive.
TEST_F(EditToolsViewTest, SetHotspotAttributesWritesTheKeysOfTheCurrentToolAndRefusesABadSize) {
    const char* keys[] = {"Rect X Fixed", "Rect X Value",   "Rect Y Fixed",
                          "Rect Y Value", "Diameter Fixed", "Diameter Value"};
    for (const char* k : keys) WriteProfileString("Hotspot Options", k, "untouched");
    CTW2View1::HotspotChoice choice;
    choice.color = 3;
    choice.fixedDiameter = true;
    choice.diameter = "2.5";
    // Has to come before StoreHotspotAttributes, which goes by the current tool.
    view->OnCmdMsg(32806, nullptr);  // round hotspot
    view->StoreHotspotAttributes(choice);
    EXPECT_EQ(GetProfileInt("Hotspot Options", "Hotspot Color", 8), 3);
    EXPECT_EQ(GetProfileString("Hotspot Options", "Diameter Fixed", "").str(), "YES");
    EXPECT_EQ(GetProfileString("Hotspot Options", "Diameter Value", "").str(), "2.5");
    EXPECT_EQ(GetProfileString("Hotspot Options", "Rect X Fixed", "").str(), "untouched");
    // A size of 0 refuses the whole choice: the colour stays at 3 although 5 was asked for, and
    // the old diameter stays too.
    choice.diameter = "0";
    choice.color = 5;
    view->StoreHotspotAttributes(choice);
    EXPECT_EQ(GetProfileInt("Hotspot Options", "Hotspot Color", 8), 3);
    EXPECT_EQ(GetProfileString("Hotspot Options", "Diameter Value", "").str(), "2.5");
}

TEST(NoteColorTest, DarkNoteColoursAreLightenedAndLightOnesKept) {
    const struct {
        int r, g, b;
        unsigned rgb;
    } cases[] = {
        {0, 0, 0, 0xC0C0C0},        // black: every channel 160, then lifted to 192
        {200, 200, 200, 0xC8C8C8},  // already light enough
        {255, 0, 0, 0xA0A0FF},      // red: 255, 160, 160 sums to 575, lifted once more
        {96, 96, 96, 0xC0C0C0},     // grey 96: doubled to 192
    };
    // The channels go in as red, green, blue, but the result has red in its low byte: 0xA0A0FF is
    // red 255, green 160 and blue 160.
    for (const auto& c : cases)
        EXPECT_EQ(CTW2View1::LightenNoteColor(c.r, c.g, c.b), c.rgb) << c.r << "," << c.g << "," << c.b;
}

// The height is 1.5 inches at 300 to the inch, 450 pixels. Upright, the width is 450 * 600 / 300 =
// 900; turned by rotation 1 or 3 the picture is 300 wide and 600 high, so the width is 450 * 300 /
// 600 = 225.
TEST(SealSizeTest, TheSealIsAsHighAsItsSizeInInchesOfThePageAndKeepsThePicturesProportions) {
    WriteProfileString("Seals", "Size", "1.5");
    const struct {
        int w, h, resolution, rotation;
        CSize size;
    } cases[] = {{600, 300, 300, 0, CSize(900, 450)},
                 {600, 300, 300, 1, CSize(225, 450)},
                 {600, 300, 300, 2, CSize(900, 450)},
                 {600, 300, 300, 3, CSize(225, 450)}};
    for (const auto& c : cases) {
        const CSize got = CTW2View1::SealSize(c.w, c.h, c.resolution, c.rotation);
        EXPECT_EQ(got.cx, c.size.cx) << c.rotation;
        EXPECT_EQ(got.cy, c.size.cy) << c.rotation;
    }
}

// Three refusals and one success. The PNG holds a good picture and is refused for its type, while
// the missing file has the right extension and fails on opening. The JPEG has to stay last,
// because the clicks after the loop place the picture it leaves chosen.
TEST_F(EditToolsViewTest, ImageOverlayTakesAJpegRefusesOtherFilesAndDropsAnUnplacedPicture) {
    QImage jpeg(600, 300, QImage::Format_RGB32);
    jpeg.fill(Qt::red);
    const std::string jpg = (folder / "over.jpg").string();
    ASSERT_TRUE(jpeg.save(QString::fromStdString(jpg), "JPEG"));
    const std::string png = (folder / "over.png").string();
    ASSERT_TRUE(jpeg.save(QString::fromStdString(png), "PNG"));
    const std::string dso = (folder / "broken.dso").string();
    { std::ofstream(dso) << "not a signature object"; }

    struct Case {
        std::string file;
        const char* message;  // null: the overlay tool is current
    } cases[] = {{png, "Only JPEG images may be inserted as image overlays."},
                 {dso, "Only JPEG images may be inserted as image overlays."},
                 {(folder / "gone.jpg").string(), "Could not open image file. Please choose another image."},
                 {jpg, nullptr}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        // Emptied so that the count of one below belongs to this case alone.
        answerer.messages.clear();
        answerer.QueueFileAnswer(c.file.c_str());
        ASSERT_TRUE(view->OnCmdMsg(33994, nullptr));
        if (c.message) {
            ASSERT_EQ(answerer.messages.size(), 1u);
            EXPECT_EQ(answerer.messages[0].text.str(), c.message);
            // A refusal leaves neither the overlay tool nor a chosen picture behind.
            EXPECT_EQ(doc->GetCurrentTool(), 0);
            EXPECT_EQ(view->GetImageBlock(), nullptr);
        } else {
            EXPECT_TRUE(answerer.messages.empty());
            EXPECT_EQ(doc->GetCurrentTool(), 33);
            ASSERT_NE(view->GetImageBlock(), nullptr);
            EXPECT_EQ(GetPictureWidth(*view->GetImageBlock()), 600);
        }
    }
    // The two corners place the overlay with the picture.
    const QPoint a(200, 200), b(400, 300);
    QTest::mouseClick(view.get(), Qt::LeftButton, Qt::NoModifier, a);
    QTest::mouseClick(view.get(), Qt::LeftButton, Qt::NoModifier, b);
    ASSERT_EQ(EntitiesOfType(page, kImageOverlay).size(), 1u);
    EXPECT_TRUE(Red(Grab().pixel(250, 230)));

    // Chosen again, then another tool before placing: the update of the command drops the picture.
    answerer.QueueFileAnswer(jpg.c_str());
    ASSERT_TRUE(view->OnCmdMsg(33994, nullptr));
    ASSERT_NE(view->GetImageBlock(), nullptr);
    view->OnCmdMsg(32822, nullptr);  // rectangle
    // Passing a CCmdUI asks for the command's state and does not run it. The rectangle tool is
    // current by now, so this update lets go of the picture that was never placed.
    CCmdUI ui(33994);
    view->OnCmdMsg(33994, &ui);
    EXPECT_EQ(view->GetImageBlock(), nullptr);
}

// The ellipse is already an entity of the page after its first click, so Esc has to remove the
// entity and its undo step together.
TEST_F(EditToolsViewTest, EscAfterTheEllipsesFirstClickTakesTheEllipseAndItsUndoStepAway) {
    const int steps = doc->GetUndoList().GetCount();
    ASSERT_TRUE(view->OnCmdMsg(32826, nullptr));
    QTest::mouseClick(view.get(), Qt::LeftButton, Qt::NoModifier, QPoint(300, 300));
    Move(QPoint(360, 340));
    ASSERT_EQ(EntitiesOfType(page, kArc).size(), 1u);
    ASSERT_TRUE(view->OnCmdMsg(33918, nullptr));
    EXPECT_TRUE(EntitiesOfType(page, kArc).empty());
    EXPECT_EQ(doc->GetUndoList().GetCount(), steps);
    // Esc gives up the shape but keeps the tool. Two further clicks then make exactly one ellipse,
    // which shows that the abandoned first point was forgotten.
    EXPECT_EQ(doc->GetCurrentTool(), 17);
    // The next click starts a new ellipse.
    QTest::mouseClick(view.get(), Qt::LeftButton, Qt::NoModifier, QPoint(300, 300));
    QTest::mouseClick(view.get(), Qt::LeftButton, Qt::NoModifier, QPoint(340, 330));
    EXPECT_EQ(EntitiesOfType(page, kArc).size(), 1u);
}

TEST_F(EditToolsViewTest, TheAnnotationDefaultsAreStoredUnderTheirKeys) {
    // Each number differs from the others, so two arguments stored under each other's keys would
    // be noticed. Sizes are stored as text with six decimals and switches as YES or NO.
    WriteAnnotationSettings(255, 0xFFFF, 3, 0.5, true, 2, 0.25, 6, 1.5, false);
    EXPECT_EQ(GetProfileString("Annotation", "Line Thickness", "").str(), "0.500000");
    EXPECT_EQ(GetProfileInt("Annotation", "Line Color", 0), 255);
    EXPECT_EQ(GetProfileInt("Annotation", "Fill Color", 0), 0xFFFF);
    EXPECT_EQ(GetProfileString("Annotation", "Fill", "").str(), "YES");
    EXPECT_EQ(GetProfileInt("Annotation", "Line Style", 0), 3);
    EXPECT_EQ(GetProfileInt("Annotation", "Arrows", 0), 2);
    EXPECT_EQ(GetProfileString("Annotation", "Arrow Size", "").str(), "0.250000");
    EXPECT_EQ(GetProfileInt("Annotation", "Polygon Sides", 0), 6);
    EXPECT_EQ(GetProfileString("Annotation", "Polygon Size", "").str(), "1.500000");
    EXPECT_EQ(GetProfileString("Annotation", "Polygon Horizontal", "").str(), "NO");
}

// The mouse is 60 pixels right of the centre and 30 below it, which gives a flat ellipse and, with
// Shift down, a circle tall enough to reach the band being watched. The mouse stays still between
// the key events, so the keys themselves must reshape the figure.
TEST_F(EditToolsViewTest, ShiftTurnsTheEllipseBeingDrawnIntoACircleAndBackOnRelease) {
    ASSERT_TRUE(view->OnCmdMsg(32826, nullptr));
    view->setFocus();
    QTest::mouseClick(view.get(), Qt::LeftButton, Qt::NoModifier, QPoint(300, 300));
    Move(QPoint(360, 330));
    const std::vector<CEntity*> arcs = EntitiesOfType(page, kArc);
    ASSERT_EQ(arcs.size(), 1u);
    auto* arc = static_cast<CArcBlock*>(arcs[0]->GetBlock(kArcBlock));
    // Ink in the band 40 to 70 pixels above the centre: the ellipse (30 high) does not reach it.
    auto inkAbove = [&] {
        const QImage shot = Grab();
        int n = 0;
        // Rows 230 to 260 are 70 to 40 pixels above the centre at y = 300. The ellipse ends 30
        // above it, so dark pixels here can only come from the circle.
        for (int y = 230; y <= 260; ++y)
            for (int x = 290; x <= 310; ++x) n += qGray(shot.pixel(x, y)) < 200;
        return n;
    };
    // On this block the test expects IsFullCircle to be true for the ellipse and false while Shift
    // makes the circle, so the name cannot be read as telling the two apart the other way.
    EXPECT_TRUE(arc->IsFullCircle());  // an ellipse
    EXPECT_EQ(inkAbove(), 0);
    QTest::keyPress(view.get(), Qt::Key_Shift);
    EXPECT_FALSE(arc->IsFullCircle());
    EXPECT_GT(inkAbove(), 0);
    QTest::keyRelease(view.get(), Qt::Key_Shift);
    EXPECT_TRUE(arc->IsFullCircle());
    EXPECT_EQ(inkAbove(), 0);
}

TEST_F(EditToolsViewTest, EscLeavesTheToolsThatDrawNothingOnlyWhenTheSettingSaysSo) {
    const struct {
        // The command, the tool it selects, the Esc setting and the tool expected after Esc. With
        // the setting at 0 the tool stays; with 1 it becomes 0.
        UINT command;
        int tool;
        int escToNav;
        int after;
    } cases[] = {{32825, 24, 0, 24}, {32825, 24, 1, 0},  {33948, 28, 1, 0},
                 {32822, 23, 1, 0},  {32822, 23, 0, 23}, {33938, 16, 0, 16}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.command << " " << c.escToNav);
        WriteProfileInt("General Options", "Esc to Nav Tool", c.escToNav);
        // Opened for each case because the setting is read as the view opens.
        Open();
        ASSERT_TRUE(view->OnCmdMsg(c.command, nullptr));
        ASSERT_EQ(doc->GetCurrentTool(), c.tool);
        view->EscapeDrawing();
        EXPECT_EQ(doc->GetCurrentTool(), c.after);
    }
    WriteProfileInt("General Options", "Esc to Nav Tool", 0);
}

// Switches the tags on and off again and compares the whole picture, so a leftover box anywhere in
// the view would fail the test, not just one over the line.
TEST_F(EditToolsViewTest, HidingTheTagsLeavesThePageAsItWasWithoutBoxesOverIt) {
    RedPolyline({CVector3(11.5, -10), CVector3(13, -11)});  // over the black block at the top left
    ASSERT_TRUE(view->OnCmdMsg(33938, nullptr));            // a tool that shows tags
    const QImage before = Grab();
    ASSERT_LT(qGray(before.pixel(100, 100)), 60);  // the black block shows
    ASSERT_TRUE(view->OnCmdMsg(33979, nullptr));   // Display Tags on
    ASSERT_TRUE(view->GetDisplayTags());
    ASSERT_TRUE(view->OnCmdMsg(33979, nullptr));  // and off
    EXPECT_FALSE(view->GetDisplayTags());
    EXPECT_EQ(Grab(), before);
}

// Undoing the addition takes away the entity the view is editing, so the view must drop both of
// its pointers to it before the mouse is used again.
TEST_F(EditToolsViewTest, AnUndoneAdditionEndsItsEditAndTheMouseGoesOnSafely) {
    // The group makes the new polyline a single step, which one ExecuteLast takes back.
    doc->BeginUndoGroup();
    CEntity* e = RedPolyline({CVector3(18, -15), CVector3(22, -15)});
    doc->EndUndoGroup();
    ASSERT_TRUE(view->OnCmdMsg(32913, nullptr));
    QTest::mouseClick(view.get(), Qt::LeftButton, Qt::NoModifier, Client(CVector3(20, -15)));
    ASSERT_EQ(view->GetEditedEntity(), e);
    ASSERT_EQ(view->GetRememberedEntity(), e);
    // Worked out while the line still exists, so the later drag starts where its handle was.
    const QPoint end = Client(CVector3(22, -15));
    doc->GetUndoList().ExecuteLast();
    EXPECT_TRUE(EntitiesOfType(page, kPolyline).empty());
    EXPECT_EQ(view->GetEditedEntity(), nullptr);
    EXPECT_EQ(view->GetRememberedEntity(), nullptr);
    // Where the handle was, a drag finds nothing to move (the sanitizer build watches the memory).
    Drag(end, end + QPoint(20, 20));
    EXPECT_EQ(RedAround(Grab(), end, 4), 0);
}

// Runs the same command twice: first with no answer prepared, which cancels the dialog, then with
// a function that works the dialog's controls and returns IDOK.
TEST_F(EditToolsViewTest, EditObjectAttributesOfALineOpensTheAnnotationDialogAndCancelChangesNothing) {
    CEntity* e = RedPolyline({CVector3(18, -15), CVector3(22, -15)});
    AppData(page)->AddToSelection(e);
    auto* list = static_cast<CPointListBlock*>(e->GetBlock(kPointListBlock));
    const std::vector<CVector3> before = PointsOf(e);
    const int colour = list->GetStrokeColor();
    const double width = list->GetStrokeWidth();
    ASSERT_TRUE(view->OnCmdMsg(33949, nullptr));
    ASSERT_EQ(answerer.dialogs, std::vector<UINT>{CAnnotationPropertiesDlg::IDD});
    EXPECT_EQ(PointsOf(e), before);
    EXPECT_EQ(list->GetStrokeColor(), colour);
    EXPECT_EQ(list->GetStrokeWidth(), width);
    // Two steps of the width spin and OK: the selected line is thicker, its points and colour kept.
    answerer.AnswerDialog(CAnnotationPropertiesDlg::IDD, [](CDialog& d) {
        auto* spin = d.GetDlgItemAs<CSpinButton>(CAnnotationPropertiesDlg::kWidthSpin);
        QTest::mouseClick(spin->Up(), Qt::LeftButton);
        QTest::mouseClick(spin->Up(), Qt::LeftButton);
        return IDOK;
    });
    ASSERT_TRUE(view->OnCmdMsg(33949, nullptr));
    // Widths are negative here, so thicker means further below zero: two steps turn -5 into -7.
    EXPECT_EQ(list->GetStrokeWidth(), -(std::abs(width) + 2));
    // Only the 24 colour bits are compared; the top byte is left out of the check.
    EXPECT_EQ(list->GetStrokeColor() & 0xFFFFFF, colour & 0xFFFFFF);
    EXPECT_EQ(PointsOf(e), before);
    EXPECT_TRUE(doc->IsModified());
}

// For a selected note the same command opens the colour chooser in place of the annotation dialog.
TEST_F(EditToolsViewTest, ChangeNoteColorGivesTheNoteTheChosenColourMadeLight) {
    CEntity* note = doc->NewEntity(kNote, view->GetTargetLayer(page));
    auto* text = static_cast<CTextBlock*>(note->NewBlock(kTextBlock));
    text->SetText("N-1");
    text->SetBackgroundColor(0xC8C8C8);
    AppData(page)->AddToSelection(note);
    // Creating the note marks the document as modified; clearing that lets the next check show
    // that cancelling changes nothing.
    doc->MarkModified(false);
    // Cancel keeps the colour; OK with pure red gives it made light.
    ASSERT_TRUE(view->OnCmdMsg(33949, nullptr));
    ASSERT_EQ(answerer.dialogs, std::vector<UINT>{CColorChooserDlg::IDD});
    EXPECT_EQ(text->GetBackgroundColor(), 0xC8C8C8);
    EXPECT_FALSE(doc->IsModified());
    answerer.AnswerDialog(CColorChooserDlg::IDD, [](CDialog& d) {
        static_cast<CColorChooserDlg&>(d).SetColor(0x0000FF);
        return IDOK;
    });
    ASSERT_TRUE(view->OnCmdMsg(33949, nullptr));
    // Pure red is not stored as chosen but lightened to 0xA0A0FF, the same result NoteColorTest
    // expects for 255, 0, 0.
    EXPECT_EQ(text->GetBackgroundColor(), 0xA0A0FF);
    EXPECT_TRUE(doc->IsModified());
}

// Both pictures are 40 x 20 and differ only in colour, so one pixel inside the placed overlay
// tells which of them is shown.
TEST_F(EditToolsViewTest, ChangeImageSwapsTheOverlayPictureAndKeepsTheOldOneWhenTheNewFails) {
    QImage red(40, 20, QImage::Format_RGB32), blue(40, 20, QImage::Format_RGB32);
    red.fill(Qt::red);
    blue.fill(Qt::blue);
    const std::string first = (folder / "first.jpg").string(), second = (folder / "second.jpg").string();
    ASSERT_TRUE(red.save(QString::fromStdString(first), "JPEG"));
    ASSERT_TRUE(blue.save(QString::fromStdString(second), "JPEG"));
    answerer.QueueFileAnswer(first.c_str());
    ASSERT_TRUE(view->OnCmdMsg(33994, nullptr));
    QTest::mouseClick(view.get(), Qt::LeftButton, Qt::NoModifier, QPoint(200, 200));
    QTest::mouseClick(view.get(), Qt::LeftButton, Qt::NoModifier, QPoint(400, 300));
    const std::vector<CEntity*> overlays = EntitiesOfType(page, kImageOverlay);
    ASSERT_EQ(overlays.size(), 1u);
    // Command 33995 works on the selection, so the overlay is selected before the command is
    // given.
    AppData(page)->AddToSelection(overlays[0]);
    auto* image = static_cast<CImageBlock*>(overlays[0]->GetBlock(kImageBlock));
    // A copy of the file name, to compare with after the cancelled and the failed change.
    const std::string was = image->GetImageFile();
    ASSERT_TRUE(Red(Grab().pixel(250, 230)));

    // Cancel changes nothing; a file that is no picture says so and keeps the picture.
    ASSERT_TRUE(view->OnCmdMsg(33995, nullptr));
    EXPECT_EQ(image->GetImageFile(), was);
    // The name ends in .jpg, so the file gets past the check of its type and fails when its
    // contents are read.
    const std::string junk = (folder / "junk.jpg").string();
    { std::ofstream(junk) << "no picture"; }
    answerer.QueueFileAnswer(junk.c_str());
    answerer.messages.clear();
    ASSERT_TRUE(view->OnCmdMsg(33995, nullptr));
    ASSERT_EQ(answerer.messages.size(), 1u);
    EXPECT_EQ(answerer.messages[0].text.str(), "Could not open image file. Please choose another image.");
    EXPECT_EQ(image->GetImageFile(), was);
    EXPECT_TRUE(Red(Grab().pixel(250, 230)));

    answerer.QueueFileAnswer(second.c_str());
    ASSERT_TRUE(view->OnCmdMsg(33995, nullptr));
    const QRgb now = Grab().pixel(250, 230);
    // Blue must be strong and red weak, so neither the old picture nor white paper would pass.
    EXPECT_TRUE(qBlue(now) > 200 && qRed(now) < 80) << std::hex << now;
}
