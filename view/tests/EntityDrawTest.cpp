// The rules of the markup drawing, on a recording device context and on images.

#include <gtest/gtest.h>

#include <QImage>
#include <cmath>
#include <cstring>
#include <ctime>

#include "DrawTestSupport.h"
#include "model/library/EntityBlocks.h"
#include "model/library/Layer.h"
#include "model/library/PageNode.h"
#include "view/EntityDraw.h"
#include "view/TW2View1.h"

using namespace zem::draw_test;

namespace {

// The thirteenth decimal is rounded up, so this constant lies about 7e-15 above the nearest double
// to pi. That matters where EXPECT_DOUBLE_EQ compares with 2 * kPi / 3: it allows four units in
// the last place, about 1.8e-15, while a more exact pi would move the value by 4.5e-15. The
// expected value therefore needs the constant with these very digits.
constexpr double kPi = 3.1415926535898;

// The common stage of these tests: a page with one user layer and a fake host that points back at
// it. The host maps 100 window pixels to a page unit and puts page y 10 at window y 0, so page (1,
// 1) is window (100, 900), and the expected points follow from that. Both host.page and markup
// point into node, so a copied Page would still refer to the first one's page.
struct Page {
    CPageNode node{kPageKind, "A"};
    CLayer* markup = nullptr;
    CFakeHost host;
    Page() {
        // The extra layer is the ordinary one that most tests draw on; the Hotspots and extents
        // layers are not added here but asked of the node by the two getters below.
        markup = node.AddLayer("Markup", true, 0);
        host.page = &node;
    }
    CLayer* Hotspots() { return node.GetHotspotsLayer(); }
    CLayer* Extents() { return node.GetPrinterExtentsLayer(); }
};

// A two-point line in its own colour, so that a recording tells the entities apart.
CEntity* AddLine(CLayer* layer, int type, COLORREF colour, double y = 1) {
    CEntity* e = layer->NewEntity(type);
    auto* b = static_cast<CPointListBlock*>(e->NewBlock(kPointListBlock));
    b->AddPoint(CVector3(1, y));
    b->AddPoint(CVector3(3, y));
    b->SetStrokeColor(static_cast<int>(colour));
    return e;
}

// Collects the pens of the polylines in the order they were recorded, so comparing with a vector
// checks the drawing order as well as which entities were drawn. Fills, texts and images are other
// operations and do not appear here.
std::vector<COLORREF> PenColours(const CRecordingDC& dc) {
    std::vector<COLORREF> out;
    for (const Op& o : dc.Of("polyline")) out.push_back(o.pen);
    return out;
}

TEST(LayerDrawing, PrinterExtentsComeLastAndTheBannerCasesHold) {
    struct Case {
        bool extentsVisible, banner;
        std::vector<COLORREF> expected;
    };
    // Markup 0x10, then (drawn last to first) the banner line 0x30 and the print area 0x20.
    const Case cases[] = {
        {false, true, {0x10, 0x30}},       // hidden layer, banner on: the banner but no print area
        {false, false, {0x10}},            // hidden layer, banner off: nothing of the layer
        {true, false, {0x10, 0x20}},       // visible layer, banner off: only the print area
        {true, true, {0x10, 0x30, 0x20}},  // both
    };
    // Each case builds a page of its own, so no visibility flag or entity carries over from the
    // case before.
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.extentsVisible << c.banner);
        Page p;
        // On the extents layer the entity type tells the two apart: the rectangle is the print
        // area and the line is the banner. The rectangle is added first, so drawing from last to
        // first records 0x30 before 0x20.
        AddLine(p.Extents(), kRectangle, 0x20);
        AddLine(p.Extents(), kLine, 0x30);
        AddLine(p.markup, kLine, 0x10);
        // The extents layer lies before the markup in the page's items; it is drawn after it anyway.
        p.Extents()->SetVisible(c.extentsVisible);
        // The banner follows this host flag rather than the visibility of its layer, which is why
        // the case with a hidden layer and the banner on still expects 0x30.
        p.host.bannerVisible = c.banner;
        CRecordingDC dc;
        DrawPageLayers(&p.node, &dc, p.host);
        EXPECT_EQ(PenColours(dc), c.expected);
    }
}

// Both drawings go to the same recorder. The first must leave it empty, so the single 0x10 at the
// end can come only from the second drawing, with showAllLayers raised.
TEST(LayerDrawing, HiddenLayersStayHiddenUnlessAllLayersAreShown) {
    Page p;
    AddLine(p.markup, kLine, 0x10);
    p.markup->SetVisible(false);
    CRecordingDC dc;
    DrawPageLayers(&p.node, &dc, p.host);
    EXPECT_TRUE(PenColours(dc).empty());
    p.host.showAllLayers = true;
    DrawPageLayers(&p.node, &dc, p.host);
    EXPECT_EQ(PenColours(dc), std::vector<COLORREF>{0x10});
}

// All four entities sit on the markup layer, which stays visible throughout. Hiding the Hotspots
// layer still removes the two hotspots and the note, so the rule goes by entity type and not by
// the layer that holds the entity; the plain line stays.
TEST(LayerDrawing, AHiddenHotspotsLayerHidesNotesAttachmentsAndHotspotsOfEveryLayer) {
    Page p;
    AddLine(p.markup, kLine, 0x10);
    AddLine(p.markup, kRectangularHotspot, 0x11);
    AddLine(p.markup, kNote, 0x12);
    AddLine(p.markup, kPolylineHotspot, 0x13);
    CRecordingDC shown;
    DrawPageLayers(&p.node, &shown, p.host);
    // The count before hiding proves that each entity draws exactly one polyline, so the shorter
    // list afterwards is due to the hidden layer alone.
    EXPECT_EQ(PenColours(shown).size(), 4u);
    p.Hotspots()->SetVisible(false);
    CRecordingDC hidden;
    DrawPageLayers(&p.node, &hidden, p.host);
    EXPECT_EQ(PenColours(hidden), std::vector<COLORREF>{0x10});
}

// printHotspots is switched off for both drawings, yet it takes effect only on a device context
// that is printing. The same page therefore shows three lines on the screen and one on paper.
TEST(LayerDrawing, PrintingWithoutPrintHotspotsLeavesOutHotspotsAndNotesButNotAttachments) {
    Page p;
    AddLine(p.markup, kLine, 0x10);
    AddLine(p.markup, kRoundHotspot, 0x11);
    AddLine(p.markup, kNote, 0x12);
    // The attachment has no line in a colour of its own, so it is looked for by its image
    // operation instead of by pen.
    CEntity* attachment = p.markup->NewEntity(kAttachment);
    auto* a = static_cast<CAttachmentBlock*>(attachment->NewBlock(kAttachmentBlock));
    a->SetPosition(CVector3(5, 5));
    a->SetFileName("spec.pdf");
    p.host.printHotspots = false;
    // Keeps the pens 0x10 to 0x12, the three colours given out above, so that polylines drawn for
    // the attachment do not disturb the counts.
    auto lines = [](const CRecordingDC& dc) {
        std::vector<COLORREF> out;
        for (COLORREF c : PenColours(dc))
            if (c >= 0x10 && c <= 0x12) out.push_back(c);  // the attachment's label has its own
        return out;
    };
    CRecordingDC screen;
    DrawPageLayers(&p.node, &screen, p.host);
    EXPECT_EQ(lines(screen).size(), 3u);  // the screen shows them all
    CRecordingDC paper;
    paper.SetPrinting(true);
    DrawPageLayers(&p.node, &paper, p.host);
    EXPECT_EQ(lines(paper), std::vector<COLORREF>{0x10});
    // One image on paper shows that the attachment is still printed while the note and the round
    // hotspot are left out.
    EXPECT_EQ(paper.Of("image").size(), 1u);  // the attachment's icon
}

// An entity in the host's hidden list loses both its own colour and the marks of its mode.
// Selected drawing would otherwise use the background colour and a pen four pixels wider, but here
// both modes give the same thin faded line.
TEST(EntityDrawing, HiddenObjectsTakeTheFadedColourInNormalAndSelectedDrawing) {
    Page p;
    CEntity* e = AddLine(p.markup, kLine, 0x0000FF);
    p.host.hidden = {e};
    p.host.pageForeground = RGB(0, 40, 200);
    p.host.pageBackground = RGB(250, 250, 250);
    // Fifteen parts of the page's foreground to eighty-five of its background, cut to whole
    // numbers per channel: red 212.5 becomes 212, green 6 + 212.5 becomes 218, blue 30 + 212.5
    // becomes 242. The expected value is truncated, so rounding to nearest would miss it by one.
    const COLORREF faded =
        RGB(int(0.15 * 0 + 0.85 * 250), int(0.15 * 40 + 0.85 * 250), int(0.15 * 200 + 0.85 * 250));
    for (int mode : {-1, -2}) {
        CRecordingDC dc;
        DrawEntity(e, &dc, p.host, mode);
        ASSERT_EQ(dc.Of("polyline").size(), 1u);
        EXPECT_EQ(dc.Of("polyline")[0].pen, faded) << mode;
        EXPECT_EQ(dc.Of("polyline")[0].penWidth, 0) << mode;  // thin
    }
}

// Negative modes name a way of drawing; a mode of zero or more is itself the colour for both pen
// and brush, as the row 0x123456 shows. The XOR rows have no fill, and their outline can be taken
// off again by drawing it a second time.
TEST(EntityDrawing, EachModeHasItsPensAndRasterOperations) {
    struct Case {
        int mode;
        COLORREF pen;
        int widthExtra;
        int rop;
        bool filled;
    };
    // In mode -4 the pen is S ^ bg, 0x204060 ^ 0xFFFFFF = 0xDFBF9F. XORed onto a white page that
    // gives 0x204060 again, so a dragged outline appears in its own colour. The selection colour
    // is set on the host to a value no row expects, so a pen that took it would be noticed.
    const COLORREF S = 0x204060, F = 0x00C0C0, bg = 0xFFFFFF, sel = 0x9F00;
    const Case cases[] = {
        {-1, S, 0, R2_COPYPEN, true},
        {-3, S, 0, R2_COPYPEN, true},
        {-5, S, 0, R2_COPYPEN, false},
        {-2, bg, 4, R2_XORPEN, false},
        {-6, bg, 0, R2_XORPEN, false},
        {-4, S ^ bg, 0, R2_XORPEN, false},
        {0x123456, 0x123456, 0, R2_COPYPEN, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        Page p;
        p.host.selectionColor = sel;
        CEntity* e = p.markup->NewEntity(kPolyline);
        auto* b = static_cast<CPointListBlock*>(e->NewBlock(kPointListBlock));
        // The last point repeats the first, which makes a closed triangle of four points. With the
        // fixed mapping, (3, 2) becomes window (300, 800).
        for (auto [x, y] : {std::pair{1.0, 1.0}, {3.0, 1.0}, {3.0, 2.0}, {1.0, 1.0}})
            b->AddPoint(CVector3(x, y));
        b->SetStrokeColor(static_cast<int>(S));
        b->SetFillColor(static_cast<int>(F));
        b->SetFilled(true);
        // A negative stroke width counts pixels: -3 draws three pixels wide, and mode -2 adds four
        // to make seven.
        b->SetStrokeWidth(-3);
        CRecordingDC dc;
        DrawEntity(e, &dc, p.host, c.mode);
        ASSERT_EQ(dc.Of("polyline").size(), 1u);
        const Op line = dc.Of("polyline")[0];
        EXPECT_EQ(line.pen, c.pen);
        EXPECT_EQ(line.penWidth, 3 + c.widthExtra);
        EXPECT_EQ(line.rop, c.rop);
        // The points are the same in every mode; only pen, width, raster operation and fill may
        // differ.
        EXPECT_EQ(line.points, (std::vector<CPoint>{CPoint(100, 900), CPoint(300, 900), CPoint(300, 800),
                                                    CPoint(100, 900)}));
        EXPECT_EQ(dc.Of("polygon").size(), c.filled ? 1u : 0u);
        if (c.filled) {
            // The fill colour F applies to the negative modes that fill; a colour given as the
            // mode replaces it.
            EXPECT_EQ(dc.Of("polygon")[0].brush, c.mode >= 0 ? COLORREF(c.mode) : F);
        }
    }
}

// The four broken styles 1 to 4 ignore the stroke width of five pixels and use a pen of width 0.
// Style -1 draws nothing at all, and style 6, which the border tests give to a clouded border, is
// a solid line at full width.
TEST(EntityDrawing, LineStylesGiveTheirPensAndWidths) {
    struct Case {
        int style;
        Qt::PenStyle pen;
        int width;
        bool drawn;
    };
    const Case cases[] = {{0, Qt::SolidLine, 5, true},      {1, Qt::DashLine, 0, true},
                          {2, Qt::DotLine, 0, true},        {3, Qt::DashDotLine, 0, true},
                          {4, Qt::DashDotDotLine, 0, true}, {-1, Qt::SolidLine, 0, false},
                          {6, Qt::SolidLine, 5, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.style);
        Page p;
        CEntity* e = AddLine(p.markup, kLine, 0x10);
        auto* b = static_cast<CPointListBlock*>(e->GetBlock(kPointListBlock));
        b->SetStyleWord(c.style);
        b->SetStrokeWidth(-5);
        CRecordingDC dc;
        DrawEntity(e, &dc, p.host, -1);
        // This assertion comes before the element access below, which would read past the end of
        // an empty list if the line had not been drawn.
        ASSERT_EQ(dc.Of("polyline").size(), c.drawn ? 1u : 0u);
        if (!c.drawn) continue;
        EXPECT_EQ(dc.Of("polyline")[0].penStyle, c.pen);
        EXPECT_EQ(dc.Of("polyline")[0].penWidth, c.width);
    }
}

// The tag is the entity's id, a hyphen and the name of its layer, here 42-Markup. It stands at the
// first point of the entity, page (1, 1).
TEST(EntityDrawing, TagsShowOnlyWhileTheFlagIsRaised) {
    Page p;
    CEntity* e = AddLine(p.markup, kLine, 0x10);
    e->SetId(42);
    CRecordingDC lowered;
    DrawEntity(e, &lowered, p.host, -1);
    EXPECT_TRUE(lowered.Of("text").empty());
    p.host.tagDrawing = true;
    CRecordingDC raised;
    DrawEntity(e, &raised, p.host, -1);
    ASSERT_EQ(raised.Of("text").size(), 1u);
    EXPECT_EQ(raised.Of("text")[0].text, "42-Markup");
    EXPECT_EQ(raised.Of("text")[0].points[0], CPoint(100, 900));  // at the first point
    // Mode -7 draws the tag alone; -8 the same tag in the background colour.
    CRecordingDC tagsOnly;
    DrawEntity(e, &tagsOnly, p.host, -7);
    EXPECT_TRUE(tagsOnly.Of("polyline").empty());
    ASSERT_EQ(tagsOnly.Of("text").size(), 1u);
    EXPECT_EQ(tagsOnly.Of("text")[0].textColor, p.host.tagColor);
    CRecordingDC erase;
    // The flag is still raised here. Painting the same tag in the background colour wipes out what
    // mode -7 put on the page, so -7 and -8 work as a pair.
    DrawEntity(e, &erase, p.host, -8);
    EXPECT_EQ(erase.Of("text")[0].textColor, p.host.background);
}

TEST(EntityDrawing, TheTextOfACloudedTextLiesOverItsBorder) {
    Page p;
    CEntity* e = p.markup->NewEntity(kText);
    auto* t = static_cast<CTextBlock*>(e->NewBlock(kTextBlock));
    t->SetText("Hi");
    t->SetAnchor(CVector3(2, 2));
    t->SetCharHeight(0.2);
    // The border has to exist before the entity is drawn, since the scallops come from a block
    // that this call adds. A result above zero confirms that there is a border, without which the
    // order checked below would mean nothing.
    ASSERT_GT(UpdateEntityBorder(e, 0.25, p.host, true, false, 6), 0);
    CRecordingDC dc;
    DrawEntity(e, &dc, p.host, -1);
    // Calling back() on an empty list is undefined, so the list is checked first. The last
    // operation being the text means that no scallop can cover it.
    ASSERT_FALSE(dc.ops.empty());
    EXPECT_EQ(dc.ops.back().what, "text");
    EXPECT_FALSE(dc.Of("polyline").empty());  // the scallops
}

TEST(EntityDrawing, AHighlightIsDrawnWithTheMaskPenSoThePageShowsThrough) {
    Page p;
    CEntity* e = p.markup->NewEntity(kHighlight);
    auto* b = static_cast<CPointListBlock*>(e->NewBlock(kPointListBlock));
    // The stroke runs along window row 500 from x 100 to 400 and is twelve pixels wide, so it
    // covers about rows 494 to 506. That lies within the dark band of rows 480 to 519, and the two
    // samples at x 200 and 300 fall one on each side of the band's edge at 250.
    b->AddPoint(CVector3(1, 5));
    b->AddPoint(CVector3(4, 5));
    // The bit 0x8000000 marks the colour as transparent; the low three bytes are the colour
    // itself, with red in the lowest.
    b->SetStrokeColor(0x00FFFF | 0x8000000);
    b->SetStrokeWidth(-12);
    // On an image with a dark and a light band, the stroke is the per-pixel AND of its colour and the page.
    QImage image(600, 1000, QImage::Format_RGB32);
    image.fill(qRgb(255, 255, 255));
    for (int y = 480; y < 520; ++y)
        for (int x = 0; x < 250; ++x) image.setPixel(x, y, qRgb(0x80, 0x40, 0x20));
    {
        // The inner block ends the device context before any pixel of the image is read.
        CImageDC dc(image);
        DrawEntity(e, &dc, p.host, -1);
    }
    const QRgb light = image.pixel(300, 500), dark = image.pixel(200, 500);
    // Colour 0x00FFFF is red 255, green 255, blue 0.
    EXPECT_EQ(light, qRgb(255 & 255, 255 & 255, 255 & 0));
    // The dark band keeps its red 0x80 and green 0x40, because an AND with 255 changes nothing,
    // and loses its blue, because the stroke's blue is 0. Painting with a plain copy pen would
    // have made both samples the same yellow.
    EXPECT_EQ(dark, qRgb(0x80 & 255, 0x40 & 255, 0x20 & 0));
    EXPECT_EQ(image.pixel(300, 440), qRgb(255, 255, 255));  // outside the stroke
    // Synchronised from its layer it takes the layer's highlighter width and the transparent bit.
    p.markup->SetColorAttribute(kAttrHighlightColor, 0x00FF00);
    // The layer stores its highlighter size as a positive number of pixels. The block receives it
    // as -12, the sign that stands for pixels in a stroke width.
    p.markup->SetStyleAttribute(kAttrHighlightSize, 12);
    p.host.synchronize = true;
    CRecordingDC rec;
    DrawEntity(e, &rec, p.host, -1);
    // Synchronising writes into the entity's block, not just into the pen of this one drawing, so
    // the new width and colour can be read back from the block afterwards.
    EXPECT_EQ(b->GetStrokeWidth(), -12);
    EXPECT_EQ(b->GetStrokeColor(), 0x00FF00 | 0x8000000);
    EXPECT_EQ(rec.Of("polyline")[0].rop, R2_MASKPEN);
}

// XORing a value twice restores it, as (p ^ m) ^ m = p, but only when both rounds touch the same
// pixels with the same values. The test thus fixes that handles and dragged outlines do not depend
// on what is already on the page.
TEST(EntityDrawing, AnXorMarkDrawnTwiceLeavesTheImageByteForByte) {
    QImage image(200, 200, QImage::Format_RGB32);
    // The pixels differ from place to place, so a mark that paints a fixed colour instead of
    // XORing cannot restore them by chance.
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 200; ++x) image.setPixel(x, y, qRgb(x, y, (x * y) & 255));
    const QImage before = image.copy();
    Page p;
    // Page y 9.5 puts the line at window row 50. Its x runs from 100 to 300 on an image 200 wide,
    // so the part beyond the edge is clipped alike in both rounds.
    CEntity* e = AddLine(p.markup, kPolyline, 0x3366CC, 9.5);
    auto* b = static_cast<CPointListBlock*>(e->GetBlock(kPointListBlock));
    b->SetStrokeWidth(-3);
    for (int round = 0; round < 2; ++round) {
        CImageDC dc(image);
        DrawHandleShape(&dc, 50, 60, 0x102030, 0, 8, 102, true, 0xFFFF, true);
        DrawHandleShape(&dc, 120, 90, 0, 0, 3, 0, false, 0xFFFFFF, true);
        DrawEntity(e, &dc, p.host, -4);
        if (round == 0) {
            // Without this check the test would also pass if nothing had been drawn in either
            // round.
            EXPECT_NE(image, before);
        }
    }
    EXPECT_EQ(image, before);
}

// The transparent picture is ANDed with the page, as a highlight is. White leaves the page at
// (200, 30, 30); blue keeps only the page's blue, giving (0, 0, 30). The opaque picture replaces
// the page in both halves.
TEST(ImageOverlay, ATransparentOverlayShowsThePageThroughItsWhite) {
    Page p;
    const std::string file = testing::TempDir() + "/overlay.png";
    QImage picture(10, 10, QImage::Format_RGB32);
    picture.fill(Qt::white);
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 5; ++x) picture.setPixel(x, y, qRgb(0, 0, 255));
    ASSERT_TRUE(picture.save(QString::fromStdString(file)));
    for (bool transparent : {true, false}) {
        CEntity* e = p.markup->NewEntity(kImageOverlay);
        auto* frame = static_cast<CPointListBlock*>(e->NewBlock(kPointListBlock));
        // The corners are 1.99 page units apart so that the last one falls on window pixel 299 and
        // the frame spans 200 pixels, twenty for each pixel of the 10 by 10 picture.
        for (auto [x, y] : {std::pair{1.0, 9.0}, {2.99, 9.0}, {2.99, 7.01}, {1.0, 7.01}, {1.0, 9.0}})
            frame->AddPoint(CVector3(x, y));
        // Transparency is a bit in the stroke colour of the frame's point list, not a setting of
        // the image block.
        frame->SetStrokeColor(transparent ? 0x8000000 : 0);
        auto* img = static_cast<CImageBlock*>(e->NewBlock(kImageBlock));
        img->SetImageFile(file);
        QImage page(400, 400, QImage::Format_RGB32);
        page.fill(qRgb(200, 30, 30));
        {
            CImageDC dc(page);
            DrawEntity(e, &dc, p.host, -1);
        }
        // Frame (100, 100) to (299, 299): the picture's left half blue, its right half white.
        EXPECT_EQ(page.pixel(150, 200),
                  qRgb(transparent ? 0 : 0, transparent ? 0 : 0, transparent ? 30 : 255));
        EXPECT_EQ(page.pixel(250, 200), transparent ? qRgb(200, 30, 30) : qRgb(255, 255, 255));
        // A pixel outside the frame keeps the page colour in both rounds, so the picture is
        // confined to its frame.
        EXPECT_EQ(page.pixel(50, 50), qRgb(200, 30, 30));
        p.markup->RemoveEntity(e);
    }
}

// The block remembers a failure together with the file name. Creating the file afterwards changes
// nothing while the name is the same; setting a new name allows another attempt. Without that
// memory every drawing of the page would go back to the disk for a picture that is not there.
TEST(ImageOverlay, AMissingPictureIsNotAskedForAgainUntilItsNameChanges) {
    const std::string dir = testing::TempDir();
    CImageBlock block;
    block.SetImageFile(dir + "/absent.png");
    EXPECT_FALSE(LoadImageBlockPicture(block, nullptr));
    QImage picture(4, 3, QImage::Format_RGB32);
    picture.fill(Qt::black);
    ASSERT_TRUE(picture.save(QString::fromStdString(dir + "/absent.png")));
    EXPECT_FALSE(LoadImageBlockPicture(block, nullptr));  // the failure is remembered
    ASSERT_TRUE(picture.save(QString::fromStdString(dir + "/present.png")));
    block.SetImageFile(dir + "/present.png");
    EXPECT_TRUE(LoadImageBlockPicture(block, nullptr));
    EXPECT_EQ(GetPictureWidth(block), 4);
    EXPECT_EQ(GetPictureHeight(block), 3);
    // A later failure keeps the picture already held.
    block.SetImageFile(dir + "/gone.png");
    // True means that the block holds a picture, not that the present name was loaded: the width
    // is still 4, from present.png. A caller cannot use the result to learn whether the last name
    // was found.
    EXPECT_TRUE(LoadImageBlockPicture(block, nullptr));
    EXPECT_EQ(GetPictureWidth(block), 4);
}

// The three red values 1, 2 and 3 identify the pixels. A rotation that sampled badly would lose
// one, repeat one, or let the background's red of 0 through, and the sorted list would then
// differ.
TEST(ImageOverlay, RotatingThreeByOneByThreeQuartersGivesOneByThree) {
    QImage row(3, 1, QImage::Format_RGB32);
    row.setPixel(0, 0, qRgb(1, 0, 0));
    row.setPixel(1, 0, qRgb(2, 0, 0));
    row.setPixel(2, 0, qRgb(3, 0, 0));
    const QImage turned = RotateDib(row, 2 * kPi * 270 / 360, qRgb(0, 0, 0));
    ASSERT_EQ(turned.size(), QSize(1, 3));
    // Every source pixel arrives once.
    std::vector<int> reds;
    for (int y = 0; y < 3; ++y) reds.push_back(qRed(turned.pixel(0, y)));
    // Sorting leaves the direction of the turn open; the test asks only that no pixel is lost or
    // doubled.
    std::sort(reds.begin(), reds.end());
    EXPECT_EQ(reds, (std::vector<int>{1, 2, 3}));
}

// The marker is given in window pixels, not page units, so (100, 100) is used as it stands and the
// corners lie exactly three pixels away. The fifth point repeats the first and closes the diamond.
TEST(PointMarker, TheDiamondTouchesItsFourPoints) {
    CFakeHost host;
    CPointListBlock block;
    block.SetMarkerStyle(0);
    CRecordingDC dc;
    DrawPointMarker(block, 100, 100, &dc, host);
    ASSERT_EQ(dc.Of("polyline").size(), 1u);
    EXPECT_EQ(dc.Of("polyline")[0].points,
              (std::vector<CPoint>{CPoint(103, 100), CPoint(100, 103), CPoint(97, 100), CPoint(100, 97),
                                   CPoint(103, 100)}));
    block.SetMarkerStyle(1);
    CRecordingDC plus;
    DrawPointMarker(block, 50, 50, &plus, host);
    EXPECT_EQ(plus.Of("polyline").size(), 3u);
    EXPECT_EQ(plus.Of("polyline")[2].points.size(), 13u);
}

// The position (2, 2) is window (200, 800), and the icon starts 16 pixels left of it and above it.
// In normal drawing the label shows the file name as stored, capitals included. Selection swaps
// the label for a frame, and dragging blits with XOR so that a second drawing removes the icon
// again.
TEST(Attachment, TheIconFollowsTheExtensionAndTheModeTheLabelAndFrame) {
    Page p;
    CEntity* e = p.markup->NewEntity(kAttachment);
    auto* a = static_cast<CAttachmentBlock*>(e->NewBlock(kAttachmentBlock));
    a->SetPosition(CVector3(2, 2));
    a->SetFileName("Specs.PDF");
    CRecordingDC normal;
    DrawEntity(e, &normal, p.host, -1);
    ASSERT_EQ(normal.Of("image").size(), 1u);
    EXPECT_EQ(normal.Of("image")[0].blit, UINT(SRCAND));
    EXPECT_EQ(normal.Of("image")[0].points[0], CPoint(200 - 16, 800 - 16));
    ASSERT_EQ(normal.Of("text").size(), 1u);
    EXPECT_EQ(normal.Of("text")[0].text, "Specs.PDF");
    CRecordingDC selected;
    DrawEntity(e, &selected, p.host, -2);
    EXPECT_TRUE(selected.Of("text").empty());
    ASSERT_EQ(selected.Of("polyline").size(), 1u);
    EXPECT_EQ(selected.Of("polyline")[0].penWidth, 3);
    CRecordingDC moving;
    DrawEntity(e, &moving, p.host, -4);
    EXPECT_EQ(moving.Of("image")[0].blit, UINT(SRCINVERT));
}

// --- geometry

TEST(ArcGeometry, PointCountsAndSweeps) {
    // Three points describe each arc: start, end and centre, running counter-clockwise. Start and
    // end being equal means a full circle. For an ellipse the first point is a corner of its box.
    struct Case {
        CVector3 a, b, c;
        bool ellipse;
        double tolerance, scale;
        int points;
        double sweep;
    };
    // The largest step whose chord stays within the tolerance t of a circle of radius r is 2
    // acos(1 - t / r). For t = 0.002 and r = 1 that is about 0.1265 radians. The count is
    // int(sweep / step) + 2: one for the part step left over and one because n segments need n + 1
    // points. Twenty degrees give 0.349 / 0.1265 = 2.76, so 2 + 2 = 4 points.
    const double step = 2 * std::acos(1 - 0.002 / 1.0);
    const Case cases[] = {
        {{1, 0}, {1, 0}, {0, 0}, false, 0.002, 1, int(2 * kPi / step) + 2, 2 * kPi},  // full circle, radius 1
        {{0.003, 0}, {0.003, 0}, {0, 0}, false, 0.002, 1, 5, 2 * kPi},  // radius below 2 t: a diamond
        {{std::cos(350 * kPi / 180), std::sin(350 * kPi / 180)},
         {std::cos(10 * kPi / 180), std::sin(10 * kPi / 180)},
         {0, 0},
         false,
         0.002,
         1,
         int(20 * kPi / 180 / step) + 2,
         20 * kPi / 180},  // 350 to 10 degrees
        {{-2, -1}, {2, 1}, {0, 0}, true, 0.002, 1, int(2 * kPi / (2 * std::acos(1 - 0.001))) + 2, 2 * kPi},
        {{-2, -1}, {-2, -1}, {0, 0}, true, 0.002, 1, int(2 * kPi / (2 * std::acos(1 - 0.001))) + 2, 2 * kPi},
    };
    // The radius of 0.003 lies below twice the tolerance. The step formula would give it 4 points,
    // a bare triangle, so the diamond of 5 points is a case of its own. For the ellipses the half
    // axes are 2 and 1 and the larger sets the step, 1 - 0.002 / 2 = 0.999, which makes 72 points.
    for (const Case& c : cases) {
        CArcBlock arc;
        arc.SetFirstPoint(c.a);
        arc.SetSecondPoint(c.b);
        arc.SetThirdPoint(c.c);
        arc.SetFullCircle(c.ellipse);
        arc.SetTolerance(c.tolerance);
        CPointListBlock list;
        EXPECT_EQ(ArcToPolylineWithCount(arc, list, c.scale, 0), c.points);
        ASSERT_EQ(list.GetPointCount(), c.points);
        const CVector3 f = list.GetPoint(0), l = list.GetPoint(c.points - 1);
        // A full sweep ends where it began, so its angle would measure as zero. The test compares
        // the two end points instead.
        if (std::abs(c.sweep - 2 * kPi) < 1e-9) {
            EXPECT_NEAR(f.x, l.x, 1e-9);
            EXPECT_NEAR(f.y, l.y, 1e-9);
        } else {
            // The difference of two atan2 results can be off by a whole turn when the arc crosses
            // 180 degrees, and std::remainder brings it back to within half a turn. This suits the
            // table, whose one open arc sweeps 20 degrees; a sweep beyond 180 would come out
            // negative.
            const double swept = std::atan2(l.y, l.x) - std::atan2(f.y, f.x);
            EXPECT_NEAR(std::remainder(swept, 2 * kPi), c.sweep, 1e-9);
        }
    }
    // The radius-1 circle of the table has 50 segments.
    CArcBlock unit;
    CPointListBlock list;
    // A newly made arc block already describes this circle, so no setter is needed: 2 pi / 0.1265
    // = 49.66, cut to 49, plus 2 is 51 points.
    EXPECT_EQ(ArcToPolylineWithCount(unit, list, 1, 0), 51);
}

// Converting NaN or a value too large for int is undefined in C++, so such numbers have to be
// caught before the count is formed. NaN gives no points at all. Radius 1e6 with tolerance 1e-3
// would need some 67,000 segments for a sweep of 6 and is held to 20,000.
TEST(ArcGeometry, NoNumberThatIsNotOneBecomesAPointCount) {
    CPointListBlock list;
    EXPECT_EQ(ArcParamsToPolyline(list, 1, CVector3(), 1, std::nan(""), 1, 0.002), 0);
    EXPECT_EQ(ArcParamsToPolyline(list, 1, CVector3(), 1e6, 0, 6, 1e-3), 20001);  // bounded
    // A tolerance of 5 on radius 1 asks for acos(1 - 5) = acos(-4), which is NaN, and a radius of
    // 0 would divide by zero. Both fall back to a third of a turn, so even a degenerate circle
    // keeps a usable step.
    EXPECT_DOUBLE_EQ(ArcStepAngle(1, 5, 1), 2 * kPi / 3);                         // acos out of range
    EXPECT_DOUBLE_EQ(ArcStepAngle(0, 0.002, 1), 2 * kPi / 3);
}

// The stored arc always runs counter-clockwise from first to second point, with the centre as the
// third. Points given clockwise are therefore stored with their ends exchanged. The middle point
// only decides the circle and the direction and is not kept.
TEST(ArcGeometry, ThreePointArcs) {
    CArcBlock arc;
    // Counter-clockwise through the top: centre at the origin, kept in order.
    ASSERT_TRUE(SetArcFromThreePoints(arc, CVector3(1, 0), CVector3(0, 1), CVector3(-1, 0)));
    EXPECT_NEAR(arc.GetThirdPoint().x, 0, 1e-12);
    EXPECT_NEAR(arc.GetThirdPoint().y, 0, 1e-12);
    EXPECT_EQ(arc.GetFirstPoint(), CVector3(1, 0));
    // Clockwise: the stored first point is the third point given.
    ASSERT_TRUE(SetArcFromThreePoints(arc, CVector3(-1, 0), CVector3(0, 1), CVector3(1, 0)));
    EXPECT_EQ(arc.GetFirstPoint(), CVector3(1, 0));
    EXPECT_EQ(arc.GetSecondPoint(), CVector3(-1, 0));
    // Off the origin.
    ASSERT_TRUE(SetArcFromThreePoints(arc, CVector3(5, 2), CVector3(3, 4), CVector3(1, 2)));
    // (5, 2), (3, 4) and (1, 2) are each 2 away from (3, 2), the centre expected here.
    EXPECT_NEAR(arc.GetThirdPoint().x, 3, 1e-12);
    EXPECT_NEAR(arc.GetThirdPoint().y, 2, 1e-12);
    // Three points on one straight line have no circle through them, so the call reports failure
    // and the caller must not count on a new arc.
    EXPECT_FALSE(SetArcFromThreePoints(arc, CVector3(0, 0), CVector3(1, 1), CVector3(2, 2)));
}

// With the last argument true the radius is given as a number and the polygon stands on a flat
// side; with false the second point is the first corner and sets the radius. The list holds one
// point more than there are sides, since the first is repeated at the end.
TEST(ArcGeometry, RegularPolygons) {
    CPointListBlock tri;
    BuildRegularPolygon(tri, CVector3(0, 0), CVector3(0, 0), 2, 3, true);
    ASSERT_EQ(tri.GetPointCount(), 4);
    // The corners follow counter-clockwise at 330, 90 and 210 degrees, so corners 0 and 2 share y
    // = -1 and corner 1 is the top.
    EXPECT_NEAR(std::atan2(tri.GetPoint(0).y, tri.GetPoint(0).x), -30 * kPi / 180, 1e-12);  // 330 degrees
    EXPECT_NEAR(tri.GetPoint(0).y, tri.GetPoint(2).y, 1e-12);                               // the flat bottom
    EXPECT_EQ(tri.GetPoint(3), tri.GetPoint(0));
    CPointListBlock hex;
    BuildRegularPolygon(hex, CVector3(1, 1), CVector3(4, 5), 0, 6, false);
    ASSERT_EQ(hex.GetPointCount(), 7);
    // From the centre (1, 1) to the corner (4, 5) is 3 across and 4 up, hence the radius 5; the
    // number 0 passed as radius is not used.
    for (int i = 0; i < 6; ++i) EXPECT_NEAR((hex.GetPoint(i).Subtract(1, 1, 0)).Length(), 5, 1e-12);
    EXPECT_NEAR(hex.GetPoint(0).x, 4, 1e-12);
    CPointListBlock none;
    BuildRegularPolygon(none, CVector3(), CVector3(1, 0), 1, 2, false);
    // Two sides make no polygon, and the list is left empty.
    EXPECT_EQ(none.GetPointCount(), 0);
}

TEST(ArrowGeometry, OutlinesAndTails) {
    // The head size sits in the lowest four bits and the shaft in the next four, so 7 and 8 give
    // 0x87; the fifth argument sets bit 30. In the second call the value 5 goes into the bits from
    // 16 up, and the three other flags set bits 31, 29 and 28.
    const int blockStyle = PackArrowStyle(7, 8, 0, 0, 1, 0, 0);
    EXPECT_EQ(blockStyle, 0x40000087);
    EXPECT_EQ(PackArrowStyle(3, 0, 5, 1, 0, 1, 1), int(0x80000000u | 0x30000000u | (5 << 16) | 3));
    CPointListBlock outline;
    // A block arrow along x: head half-width S h = 1, shaft half-width S h w = 0.5.
    BuildArrowOutline(outline, CVector3(10, 0), CVector3(0, 0), blockStyle, 1.0);
    const std::vector<CVector3> expected = {{10, 0},   {9, 1},    {9, 0.5}, {0, 0.5},
                                            {0, -0.5}, {9, -0.5}, {9, -1},  {10, 0}};
    ASSERT_EQ(outline.GetPointCount(), 8);
    for (int i = 0; i < 8; ++i) {
        EXPECT_NEAR(outline.GetPoint(i).x, expected[size_t(i)].x, 1e-12) << i;
        EXPECT_NEAR(outline.GetPoint(i).y, expected[size_t(i)].y, 1e-12) << i;
    }
    // A short line arrow gets its tail 1.25 head lengths from the tip.
    const int lineStyle = PackArrowStyle(3, 0, 0, 0, 0, 0, 0);
    // The given tail is only 1 from the tip while the head alone is 2 long, so the tail moves out
    // to 1.25 * 2 = 2.5. The same list is used again and shrinks from 8 points to 6: the outline
    // is replaced, not added to.
    BuildArrowOutline(outline, CVector3(0, 0), CVector3(0, 1), lineStyle, 2.0);
    ASSERT_EQ(outline.GetPointCount(), 6);
    EXPECT_NEAR(outline.GetPoint(5).y, 2.5, 1e-12);
    EXPECT_NEAR(outline.GetPoint(1).x, 1.0, 1e-12);  // S h = 2 * 4 / 8
    // A tip on the tail keeps the old outline.
    BuildArrowOutline(outline, CVector3(3, 3), CVector3(3, 3), lineStyle, 2.0);
    // With tip and tail in one place there is no direction to build along. The list still holds
    // the six points of the call before, so a caller sees its former outline and not an empty one.
    EXPECT_EQ(outline.GetPointCount(), 6);
}

// Shaft 0 makes a line arrow whose outline has six points: five form the closed head and the sixth
// is the tail. Only the five are filled, as filling all six would add an area between head and
// tail. A block arrow is closed as a whole and fills all eight.
TEST(ArrowDrawing, AFilledLineArrowFillsOnlyItsHeadABlockArrowItsWholeOutline) {
    for (int shaft : {0, 8}) {
        Page p;
        CEntity* e = p.markup->NewEntity(kArrow);
        auto* arrow = static_cast<CArrowBlock*>(e->NewBlock(kArrowBlock));
        arrow->AddPoint(CVector3(5, 5));
        arrow->AddPoint(CVector3(1, 5));
        arrow->SetArrowStyle(PackArrowStyle(7, shaft, 0, 0, 1, 0, 0));
        // Stroking is switched off so that the fill is tested by itself.
        arrow->SetStroked(false);
        auto* outline = static_cast<CPointListBlock*>(e->NewBlock(kPointListBlock));
        outline->SetFilled(true);
        // The drawing takes the outline from the second block, so it must be built from the
        // arrow's points and style beforehand.
        BuildArrowOutline(*outline, arrow->GetPoint(0), arrow->GetPoint(1), arrow->GetArrowStyle(), 1.0);
        CRecordingDC dc;
        DrawEntity(e, &dc, p.host, -1);
        ASSERT_EQ(dc.Of("polygon").size(), 1u);
        EXPECT_EQ(dc.Of("polygon")[0].points.size(), shaft ? 8u : 5u);
    }
}

// Arrow type 3 puts a head on both ends. A size of 1.0 is 100 pixels, so the base of the first
// head lies at x 200, and its corners are 0.18 * 100 = 18 pixels above and below row 900.
TEST(ArrowDrawing, ALineWithHeadsDrawsATriangleAtEachEnd) {
    Page p;
    CEntity* e = p.markup->NewEntity(kLine);
    auto* b = static_cast<CArrowBlock*>(e->NewBlock(kArrowBlock));
    b->AddPoint(CVector3(1, 1));
    b->AddPoint(CVector3(5, 1));
    b->SetArrowType(3);
    b->SetArrowSize(1.0);
    b->SetStrokeColor(0x0000FF);
    CRecordingDC dc;
    DrawEntity(e, &dc, p.host, -1);
    const auto heads = dc.Of("polygon");
    ASSERT_EQ(heads.size(), 2u);
    // Tip, base corners 0.18 head lengths off the line, tip; filled in the line's colour.
    EXPECT_EQ(heads[0].points,
              (std::vector<CPoint>{CPoint(100, 900), CPoint(200, 918), CPoint(200, 882), CPoint(100, 900)}));
    EXPECT_EQ(heads[1].points[0], CPoint(500, 900));
    EXPECT_EQ(heads[0].brush, COLORREF(0x0000FF));
    // The heads are filled although the block's fill is off. Drawing may switch it on for a
    // moment, but it has to be off again afterwards, or later drawings of the same block would see
    // a changed entity.
    EXPECT_FALSE(b->GetFill());  // the block's own fill comes back
}

// Two circles about one centre have no line between centres to work along, and circles 3 apart
// with radii of 1 do not meet; both return false. Unit circles 1 apart meet at x 0.5 and y plus or
// minus sqrt(0.75), about 0.866. Which of the two comes first is left open, hence std::abs.
TEST(CloudGeometry, CircleIntersectionRefusesEqualCentres) {
    CVector3 p, q;
    EXPECT_FALSE(CircleIntersection(CVector3(1, 1), 1, CVector3(1, 1), 1, p, q));
    EXPECT_FALSE(CircleIntersection(CVector3(0, 0), 1, CVector3(3, 0), 1, p, q));
    ASSERT_TRUE(CircleIntersection(CVector3(0, 0), 1, CVector3(1, 0), 1, p, q));
    EXPECT_NEAR(p.x, 0.5, 1e-12);
    EXPECT_NEAR(std::abs(p.y), std::sqrt(0.75), 1e-12);
    EXPECT_NEAR(q.y, -p.y, 1e-12);
}

// The list is closed, with its first corner repeated at the end, so reversing it gives a valid
// outline of the other winding from the same corner.
std::vector<CVector3> Square(double side, bool clockwise, bool repeatCorner = false) {
    std::vector<CVector3> s = {{0, 0}, {side, 0}, {side, side}, {0, side}, {0, 0}};
    if (repeatCorner) s.insert(s.begin() + 2, CVector3(side, 0));  // a zero-length edge
    if (clockwise) std::reverse(s.begin(), s.end());
    return s;
}

TEST(CloudGeometry, ScallopsPerSideAndTheWindingDoesNotChangeThem) {
    const double R = 1.0;
    // The radius comes from a function of one number; here it ignores its argument, so every
    // scallop has radius R and the expected centres can be worked out by hand.
    auto radius = [&](double) { return R; };
    CPointListBlock ccw, cw, repeated;
    const int n = BuildCloudOutline(Square(8 * R, false), ccw, radius, 1, true);
    ASSERT_GT(n, 0);
    EXPECT_EQ(BuildCloudOutline(Square(8 * R, true), cw, radius, 1, true), n);
    // A doubled corner makes an edge of length zero, which has no direction. It has to be passed
    // over: the point count stays n, and the finiteness check below would catch a division by its
    // length.
    EXPECT_EQ(BuildCloudOutline(Square(8 * R, false, true), repeated, radius, 1, true), n);
    for (const CPointListBlock* b : {&ccw, &cw, &repeated}) {
        double minX = 1e9, maxX = -1e9;
        for (const CVector3& v : b->GetPoints()) {
            ASSERT_TRUE(std::isfinite(v.x) && std::isfinite(v.y));
            minX = std::min(minX, v.x), maxX = std::max(maxX, v.x);
        }
        // Outward scallops: the border passes the outline by up to a radius, never less than zero.
        EXPECT_LT(minX, -0.5 * R);
        EXPECT_GT(maxX, 8 * R + 0.5 * R);
    }
    // Five scallops a side, trunc(8 / 1.35), centred 1.6 R apart along the outline: every border point
    // lies on the circle of radius R about one of those twenty centres.
    std::vector<CVector3> centres;
    // Stepping from each corner by fifths of the side, 0 to 4, counts each corner once. The
    // resulting set is the same whichever way the square is walked, so one list serves for both
    // windings.
    const CVector3 corners[4] = {{0, 0}, {8, 0}, {8, 8}, {0, 8}};
    for (int side = 0; side < 4; ++side) {
        const CVector3 a = corners[side], b = corners[(side + 1) % 4];
        for (int t = 0; t < 5; ++t)
            centres.push_back(CVector3(a.x + (b.x - a.x) * t / 5, a.y + (b.y - a.y) * t / 5));
    }
    for (const CPointListBlock* b : {&ccw, &cw}) {
        for (const CVector3& v : b->GetPoints()) {
            // The distance from a border point to the nearest circle line, not to a centre:
            // |distance - R| is zero for a point lying on an arc.
            double best = 1e9;
            for (const CVector3& c : centres)
                best = std::min(best, std::abs(std::hypot(v.x - c.x, v.y - c.y) - R));
            EXPECT_LT(best, 1e-9);
        }
    }
}

TEST(CloudGeometry, ASmallSideGetsTwoScallopsAndACircleTakesTwiceTheBase) {
    CFakeHost host;
    CPageNode node(kPageKind, "A");
    // The border radius is tied to the page, so this test sets the image resolution itself instead
    // of relying on a default.
    node.SetImageResolution(100);
    CLayer* layer = node.AddLayer("M", true, 0);
    host.page = &node;
    CEntity* square = layer->NewEntity(kPolyline);
    auto* b = static_cast<CPointListBlock*>(square->NewBlock(kPointListBlock));
    for (const CVector3& v : Square(2, false)) b->AddPoint(v);
    // Of the arguments, the last is the style word that the new border block receives, 6 here. The
    // main block gets the negative style -2 while the border stands in for its line.
    ASSERT_GT(UpdateEntityBorder(square, 0.25, host, true, false, 6), 0);
    EXPECT_EQ(b->GetStyleWord(), -2);
    // Block numbers count from 1 within a type, so 2 asks for the second point list: the first is
    // the square itself, the second its border.
    auto* border = static_cast<CPointListBlock*>(square->GetBlock(kPointListBlock, 2));
    ASSERT_NE(border, nullptr);
    EXPECT_EQ(border->GetStyleWord(), 6);
    // Removing the border gives the main block a solid line again.
    EXPECT_EQ(SetEntityLineStyle(square, 0.25, host, 2), 0);
    EXPECT_EQ(square->GetBlock(kPointListBlock, 2), nullptr);
    EXPECT_EQ(b->GetStyleWord(), 2);
    // No line on two points gives a solid line.
    CEntity* line = layer->NewEntity(kLine);
    auto* lb = static_cast<CPointListBlock*>(line->NewBlock(kPointListBlock));
    lb->AddPoint(CVector3(0, 0));
    lb->AddPoint(CVector3(1, 0));
    // Style -1 draws nothing, so a two-point line left with it would vanish from view; it is given
    // style 0 instead and the call still reports success.
    EXPECT_EQ(SetEntityLineStyle(line, 0.25, host, -1), 0);
    EXPECT_EQ(lb->GetStyleWord(), 0);
    CEntity* text = layer->NewEntity(kText);
    text->NewBlock(kTextBlock);
    // A text has no line to style: the entity holds a text block and no point list, and the result
    // is -2 rather than 0.
    EXPECT_EQ(SetEntityLineStyle(text, 0.25, host, 2), -2);
}

// Frame corner 0 is top left, 1 top right and 3 bottom left, with 4 repeating 0 to close the
// outline. Justification 3 centres the text across its anchor, which is why half the width, 0.32,
// is taken off x.
TEST(TextLayout, FramesWithFixedMetrics) {
    CFakeHost host;  // 0.01 page units a pixel: a height of 0.2 is 32 pixels (0.2 * 1.625 / 0.01)
    CTextBlock t;
    t.SetAnchor(CVector3(5, 5));
    t.SetCharHeight(0.2);
    t.SetText("ABCD\nEF");
    t.SetJustification(3);
    LayOutTextEntity(t, host);
    const CVector3* f = t.GetFrame();
    // Widest line: 4 characters of 16 pixels, 0.64 page units; half a height of margin each side.
    EXPECT_NEAR(f[1].x - f[0].x, 0.64 + 0.2, 1e-9);
    EXPECT_NEAR(f[0].x, 5 - 0.32 - 0.1, 1e-9);
    EXPECT_NEAR(f[0].y, 5 + 0.2 + 0.1, 1e-9);            // h' above the anchor plus the margin
    EXPECT_NEAR(f[3].y, 5 + 0.2 - 0.2 * 2 - 0.1, 1e-9);  // two lines of spacing 1
    EXPECT_EQ(f[4], f[0]);
    EXPECT_TRUE(t.GetWorkFlag());
    // Underlined: 0.2 heights deeper.
    const double bottom = f[3].y;
    t.SetUnderline(true);
    LayOutTextEntity(t, host);
    // 0.2 of the height 0.2 is 0.04, the room for the underline, and it is added at the bottom
    // edge.
    EXPECT_NEAR(t.GetFrame()[3].y, bottom - 0.04, 1e-9);
    // An empty text is a square of side h about its anchor; bordered, of side 2 h.
    CTextBlock empty;
    empty.SetAnchor(CVector3(1, 1));
    empty.SetCharHeight(0.5);
    LayOutTextEntity(empty, host);
    EXPECT_NEAR(empty.GetFrame()[1].x - empty.GetFrame()[0].x, 0.5, 1e-12);
    EXPECT_NEAR(empty.GetFrame()[0].y - empty.GetFrame()[3].y, 0.5, 1e-12);
    // The bit 0x4000000 in the background colour asks for a border. It widens the square from 0.5
    // to 1.0, so a change of that bit calls for a new layout.
    empty.SetBackgroundColor(0x4000000);
    LayOutTextEntity(empty, host);
    EXPECT_NEAR(empty.GetFrame()[1].x - empty.GetFrame()[0].x, 1.0, 1e-12);
}

TEST(TextLayout, TheQuantitySuffixIsNeitherMeasuredNorDrawn) {
    EXPECT_EQ(GetTextLine("12 <Qty=4>", 1), "12");
    EXPECT_EQ(GetTextLine("A\n\nB", 2), "");
    EXPECT_EQ(GetTextLine("A\n\nB", 3), "B");
    EXPECT_EQ(GetTextLine("A\r\nB", 2), "B");
    EXPECT_EQ(GetTextLine("A", 0), "");
    EXPECT_EQ(GetTextLine("A", 2), "");
}

// Breaks at the end add no lines, so "a\nb\n\n" counts 2 and a text of breaks alone counts 0. A
// lone CR is a break too. GetLines takes the number of the line and the number of lines the text
// is shared over; with a share of one, the whole text comes back together.
TEST(TextLines, CountsAndLines) {
    struct Case {
        const char* text;
        int count;
    };
    // CR LF is one break, so titles and stamps from other systems get no stray line.
    const Case cases[] = {{"", 0}, {"\r\n\n", 0}, {"a\r\nb", 2}, {"a\nb\n\n", 2}, {"a\rb\nc", 3}, {"a", 1}};
    for (const Case& c : cases) EXPECT_EQ(CTextLines(c.text).GetLineCount(), c.count) << c.text;
    EXPECT_EQ(CTextLines("a\nbb\nc").GetLines(2, 3).str(), "bb");
    EXPECT_EQ(CTextLines("a\nbb\nc").GetLines(3, 3).str(), "c");
    EXPECT_EQ(CTextLines("a\nb").GetLines(1, 1).str(), "a\nb");
}

// Modes -1, -3 and -6 keep the text's own colour and differ in the frame. In mode -4 both text and
// frame are XORed with the background, 0x0000C0 ^ 0xFFFFFF = 0xFFFF3F, which shows as the text's
// colour on a white page.
TEST(TextDrawing, ModesGiveTheTextItsColourAndFrame) {
    struct Case {
        int mode;
        COLORREF text;
        bool frame;
        COLORREF framePen;
        int frameWidth, frameRop;
    };
    const COLORREF fg = 0x0000C0, bg = 0xFFFFFF, sel = 0x9F00;
    const Case cases[] = {
        {-1, fg, false, 0, 0, 0},
        {-2, sel, true, bg, 4, R2_XORPEN},
        {-3, fg, true, bg, 1, R2_COPYPEN},
        {-4, fg ^ bg, true, fg ^ bg, 1, R2_XORPEN},
        {-6, fg, true, fg ^ sel, 1, R2_XORPEN},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        Page p;
        CEntity* e = p.markup->NewEntity(kText);
        auto* t = static_cast<CTextBlock*>(e->NewBlock(kTextBlock));
        t->SetText("One\nTwo");
        t->SetAnchor(CVector3(2, 5));
        t->SetCharHeight(0.2);
        t->SetForegroundColor(static_cast<int>(fg));
        CRecordingDC dc;
        DrawEntity(e, &dc, p.host, c.mode);
        const auto texts = dc.Of("text");
        ASSERT_EQ(texts.size(), 2u);
        EXPECT_EQ(texts[0].text, "One");
        EXPECT_EQ(texts[0].textColor, c.text);
        // The second line one line spacing lower: 0.2 page units, 20 pixels.
        EXPECT_EQ(texts[1].points[0].y - texts[0].points[0].y, 20);
        const auto frames = dc.Of("polyline");
        ASSERT_EQ(frames.size(), c.frame ? 1u : 0u);
        if (!c.frame) continue;
        EXPECT_EQ(frames[0].pen, c.framePen);
        EXPECT_EQ(frames[0].penWidth, c.frameWidth);
        EXPECT_EQ(frames[0].rop, c.frameRop);
    }
}

// A note's text is its own, so the layer may change the colour behind it but not replace the
// words, unlike a counting symbol, whose text comes from the layer.
TEST(TextDrawing, SynchronisingANoteOnlyChangesItsColour) {
    Page p;
    CEntity* note = p.markup->NewEntity(kNote);
    auto* t = static_cast<CTextBlock*>(note->NewBlock(kTextBlock));
    t->SetText("N-1");
    // The block is added only so that the note carries one; nothing below reads it.
    auto* action = static_cast<CActionBlock*>(note->NewBlock(kActionBlock));
    (void)action;
    p.markup->SetColorAttribute(kAttrNoteColor, 0x00A0FF);
    p.host.synchronize = true;
    CRecordingDC dc;
    DrawEntity(note, &dc, p.host, -1);
    EXPECT_EQ(t->GetBackgroundColor(), 0x00A0FF);
    EXPECT_EQ(t->GetText(), "N-1");
    // A note always shows its frame in its text colour.
    ASSERT_FALSE(dc.Of("polyline").empty());
    EXPECT_EQ(dc.Of("polyline").back().rop, R2_COPYPEN);
}

// The synchronisation gives a counting symbol the layer's symbol, keeps its counted quantity, and draws
// it in the layer's symbol colour at the layer's size, or sized from the page.
TEST(TextDrawing, SynchronisingACountingSymbolTakesTheLayersSymbolAndKeepsItsQuantity) {
    Page p;
    p.host.symbols = {"#", "AB", "Z"};
    p.host.scaledPageWidth = 40;
    CEntity* symbol = p.markup->NewEntity(kSymbol);
    auto* t = static_cast<CTextBlock*>(symbol->NewBlock(kTextBlock));
    t->SetText("# <Qty=3>");
    t->SetAnchor(CVector3(2, 5));
    t->SetCharHeight(0.1);
    // The attribute is an index from 0 into the host's list, so 1 chooses "AB".
    p.markup->SetStyleAttribute(kAttrSymbol, 1);  // the second symbol
    p.markup->SetColorAttribute(kAttrSymbolColor, 0x0000C0);
    p.markup->SetSizeAttribute(kAttrSymbolSize, 0.4);
    p.markup->SetFlagAttribute(kAttrSymbolAutoSize, false);
    p.host.synchronize = true;
    {
        CRecordingDC dc;
        DrawEntity(symbol, &dc, p.host, -1);
        // Only the part before the quantity is exchanged. The count lives in the text itself, so
        // replacing the whole string would lose it.
        EXPECT_EQ(t->GetText(), "AB <Qty=3>");
        EXPECT_DOUBLE_EQ(t->GetCharHeight(), 0.4);
        ASSERT_EQ(dc.Of("text").size(), 1u);
        EXPECT_EQ(dc.Of("text")[0].text, "AB");  // the quantity is kept, not shown
        EXPECT_EQ(dc.Of("text")[0].textColor, COLORREF(0x0000C0));
    }
    p.markup->SetFlagAttribute(kAttrSymbolAutoSize, true);
    p.markup->SetStyleAttribute(kAttrSymbol, 2);
    // The text now has no quantity, and none must appear: the result is plain "Z".
    t->SetText("AB");
    QImage image(600, 600, QImage::Format_RGB32);
    image.fill(Qt::white);
    {
        CImageDC dc(image);
        DrawEntity(symbol, &dc, p.host, -1);
    }
    EXPECT_EQ(t->GetText(), "Z");
    // With automatic sizing the layer's 0.4 is ignored and the height is 0.025 of the scaled page
    // width, 0.025 * 40 = 1.0, which is 100 pixels on the image.
    EXPECT_DOUBLE_EQ(t->GetCharHeight(), 0.025 * 40);
    // The symbol's ink: its colour above the anchor (200, 500), none below the baseline's descent.
    int inkAbove = 0, inkBelow = 0;
    for (int y = 300; y < 600; ++y)
        for (int x = 190; x < 360; ++x)
            if (image.pixel(x, y) == qRgb(0xC0, 0, 0)) (y < 500 ? inkAbove : inkBelow) += 1;
    EXPECT_GT(inkAbove, 500);
    EXPECT_EQ(inkBelow, 0);
    // Without the application's list the text stays as it is.
    p.host.symbols.clear();
    // A null device context is allowed here; this call must neither fail nor change the text, and
    // the drawing after it confirms the same on a recorder.
    DrawEntity(symbol, nullptr, p.host, -1);
    CRecordingDC dc;
    DrawEntity(symbol, &dc, p.host, -1);
    EXPECT_EQ(t->GetText(), "Z");
}

// Labels stand above the middle of each segment, half the line's width and six pixels off it, never
// upside down; only lines, polylines and rectangles of user layers get them, and only while they are on.
TEST(SegmentLengths, LabelsStandUprightBesideEachSegmentOfUserLines) {
    // The first row shows the sum: the middle of the segment is (200, 900), half the pen width of
    // 2 is 1, and with the gap of 6 the label stands at 900 - 7 = 893. The number is the page
    // length with five decimals and a space on either side.
    struct Case {
        const char* what;
        int type;
        std::vector<CVector3> points;
        std::vector<std::pair<CPoint, std::string>> labels;
    };
    const Case cases[] = {
        {"left to right", kLine, {{1, 1}, {3, 1}}, {{CPoint(200, 893), " 2.00000 "}}},
        // Half a turn is 1799 tenths by the formula's pi and turns to -1: 6.99 pixels up, truncated.
        {"right to left: the same upright label", kLine, {{3, 1}, {1, 1}}, {{CPoint(200, 894), " 2.00000 "}}},
        {"upwards: to the left of it", kLine, {{1, 1}, {1, 3}}, {{CPoint(94, 800), " 2.00000 "}}},
        {"every segment of a polyline",
         kPolyline,
         {{1, 1}, {2, 1}, {2, 4}},
         {{CPoint(150, 893), " 1.00000 "}, {CPoint(194, 750), " 3.00000 "}}},
        {"a text's frame gets none", kText, {{1, 1}, {3, 1}}, {}},
        {"a hotspot gets none", kRectangularHotspot, {{1, 1}, {3, 1}}, {}},
    };
    for (const Case& c : cases) {
        Page p;
        // Labels go only to user layers, which start at index 3 of the page. Were the markup layer
        // lower, the rows without labels would pass for the wrong reason.
        ASSERT_GE(p.markup->GetIndexInPage(), 3);
        p.host.showSegmentLengths = true;
        CEntity* e = p.markup->NewEntity(c.type);
        auto* b = static_cast<CPointListBlock*>(e->NewBlock(kPointListBlock));
        for (const CVector3& v : c.points) b->AddPoint(v);
        b->SetStrokeColor(0x123456);
        b->SetStrokeWidth(-2);
        CRecordingDC dc;
        DrawEntity(e, &dc, p.host, -1);
        const std::vector<Op> texts = dc.Of("text");
        ASSERT_EQ(texts.size(), c.labels.size()) << c.what;
        for (size_t i = 0; i < texts.size(); ++i) {
            EXPECT_EQ(texts[i].points[0], c.labels[i].first) << c.what;
            EXPECT_EQ(texts[i].text, c.labels[i].second) << c.what;
            EXPECT_EQ(texts[i].textColor, COLORREF(0x123456)) << c.what;
        }
    }
    // Off, hidden, dragged, on the Hotspots layer or clouded: no labels.
    for (int variant = 0; variant < 5; ++variant) {
        Page p;
        p.host.showSegmentLengths = variant != 0;
        CEntity* e = AddLine(variant == 3 ? p.Hotspots() : p.markup, kLine, 0xFF);
        if (variant == 1) p.host.hidden.push_back(e);
        if (variant == 4) UpdateEntityBorder(e, 0.25, p.host, true, false, 5);
        CRecordingDC dc;
        DrawEntity(e, &dc, p.host, variant == 2 ? -4 : -1);
        EXPECT_TRUE(dc.Of("text").empty()) << variant;
    }
    // An entity with a scale of its own is measured with it when the page does not use its scale only.
    Page p;
    p.node.SetScale(4);
    p.host.showSegmentLengths = true;
    CEntity* e = AddLine(p.markup, kLine, 0xFF);
    // The line is 2 page units long. Divided by the entity's own scale of 2 it reads 1.00000, and
    // the page's scale of 4 plays no part.
    e->SetCreationScale(2);
    CRecordingDC dc;
    DrawEntity(e, &dc, p.host, -1);
    ASSERT_EQ(dc.Of("text").size(), 1u);
    EXPECT_EQ(dc.Of("text")[0].text, " 1.00000 ");
}

// On a page measured in feet and inches the labels are feet, inches and sixteenths, as the readouts are.
TEST(SegmentLengths, AFeetInchesPageLabelsEachSegmentInFeetAndInches) {
    // The page unit is a foot here. 1 / 192 of a foot is 12 / 192 = 1 / 16 of an inch, the
    // smallest part shown. Zero feet and zero inches are written out, while the fraction appears
    // only when there is one.
    const struct {
        double length;
        const char* label;
    } cases[] = {{1.5, " 1'-6\" "}, {2.0, " 2'-0\" "}, {0.5 + 1.0 / 192, " 0'-6 1/16\" "}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        Page p;
        p.node.SetLinearUnitName("Feet-Inches");
        p.host.showSegmentLengths = true;
        CEntity* e = p.markup->NewEntity(kLine);
        auto* b = static_cast<CPointListBlock*>(e->NewBlock(kPointListBlock));
        b->AddPoint(CVector3(1, 1));
        b->AddPoint(CVector3(1 + c.length, 1));
        CRecordingDC dc;
        DrawEntity(e, &dc, p.host, -1);
        ASSERT_EQ(dc.Of("text").size(), 1u);
        EXPECT_EQ(dc.Of("text")[0].text, c.label);
    }
}

// On paper the text takes the pitch and family of the printer's font whose face is named exactly as its
// own; on the screen, or for a face the printer does not offer, it has none.
TEST(TextDrawing, APrinterGivesTheTextThePitchAndFamilyOfItsExactFace) {
    // The face has to match letter for letter: "dejavu sans" finds nothing although "DejaVu Sans"
    // does, and "DejaVu Sans Mono" gets its own value and not that of the shorter name.
    struct Case {
        const char* face;
        bool printing;
        unsigned char expected;
    };
    const Case cases[] = {{"DejaVu Sans", true, 0x22},      {"DejaVu Sans Mono", true, 0x31},
                          {"Liberation Serif", true, 0x12}, {"dejavu sans", true, 0},
                          {"No Such Face", true, 0},        {"DejaVu Sans", false, 0}};
    for (const Case& c : cases) {
        Page p;
        CEntity* e = p.markup->NewEntity(kText);
        auto* t = static_cast<CTextBlock*>(e->NewBlock(kTextBlock));
        t->SetText("Pitch");
        t->SetAnchor(CVector3(2, 5));
        t->SetFontName(c.face);
        // The stale value makes the rows that expect 0 meaningful: drawing must reset the field
        // even when no face matches, or the text would carry the pitch of an earlier printer.
        t->SetPitchAndFamily(0x77);  // what an earlier drawing left
        QImage paper(400, 400, QImage::Format_RGB32);
        paper.fill(Qt::white);
        CImageDC dc(paper);
        dc.SetPrinting(c.printing);
        DrawEntity(e, &dc, p.host, -1);
        EXPECT_EQ(int(t->GetPitchAndFamily()), int(c.expected)) << c.face << (c.printing ? " on paper" : "");
    }
    // The enumeration goes on past other faces and ends at the match.
    CTextBlock block;
    block.SetFontName("Liberation Mono");
    // The return value steers the enumeration: true asks for the next font, false stops it. The
    // block is written only at the match, so the passed-over face leaves it at 0.
    EXPECT_TRUE(MatchPrinterFontProc(CPrinterFont{"Liberation Sans", 0x22}, block));
    EXPECT_EQ(block.GetPitchAndFamily(), 0);
    EXPECT_FALSE(MatchPrinterFontProc(CPrinterFont{"Liberation Mono", 0x31}, block));
    EXPECT_EQ(block.GetPitchAndFamily(), 0x31);
}

// Each line comes with its macros expanded by the expansion installed; none installed, it stays as stored.
TEST(TextLines, EachLineHasItsMacrosExpanded) {
    // The same table is read twice, first with no expander and then with one, so the two expected
    // columns differ only through the function installed between the loops.
    struct Case {
        const char* text;
        int index, count;
        const char* plain;
        const char* expanded;
    };
    const Case cases[] = {{"Sheet %PAGE%", 1, 1, "Sheet %PAGE%", "Sheet 7"},
                          {"a\r\n%PAGE% of %COUNT%\nc", 2, 3, "%PAGE% of %COUNT%", "7 of 12"},
                          {"a\n%PAGE%", 1, 2, "a", "a"}};
    for (const Case& c : cases)
        EXPECT_EQ(CTextLines(c.text).GetLines(c.index, c.count).str(), c.plain) << c.text;
    // The expander is shared by the whole program, not owned by one text, so it applies to every
    // CTextLines made while it is installed.
    SetTextMacroExpander([](const std::string& t) {
        std::string s = t;
        // Each macro is replaced until no more is found. This ends only because neither value
        // contains its own macro name.
        for (auto [name, value] : {std::pair{"%PAGE%", "7"}, {"%COUNT%", "12"}})
            for (size_t at; (at = s.find(name)) != std::string::npos;)
                s.replace(at, std::strlen(name), value);
        return s;
    });
    for (const Case& c : cases)
        EXPECT_EQ(CTextLines(c.text).GetLines(c.index, c.count).str(), c.expanded) << c.text;
    // Takes the expander out again so that later tests see their texts as stored. The loops use
    // EXPECT, which carries on after a failure; an ASSERT would leave the function early and skip
    // this line.
    SetTextMacroExpander(nullptr);
}

// Leaving out what lies outside the window changes no pixel inside it: a page of mixed markup drawn with a
// small visible area and drawn whole give the same window, and the far entities are not drawn at all.
TEST(LayerDrawing, EntitiesOutsideTheWindowAreLeftOutWithoutChangingItsPixels) {
    Page p;
    p.host.showSegmentLengths = true;
    // A grid of entities one page unit (100 pixels) apart over 20 by 10 units: lines with heads, filled
    // rectangles, texts (some turned), circles, thick highlights.
    for (int i = 0; i < 200; ++i) {
        // Twenty columns and ten rows. As 20 is a multiple of 5, the kind of entity depends on the
        // column alone, so a window six columns wide meets all five kinds.
        const double x = 0.5 + (i % 20), y = 0.5 + (i / 20);
        switch (i % 5) {
            case 0: {
                CEntity* e = p.markup->NewEntity(kLine);
                auto* a = static_cast<CArrowBlock*>(e->NewBlock(kArrowBlock));
                a->AddPoint({x, y});
                a->AddPoint({x + 0.9, y + 0.4});
                a->SetArrowType(3);
                a->SetArrowSize(0.3);
                a->SetStrokeColor(0xFF);
                a->SetStrokeWidth(-3);
                break;
            }
            case 1: {
                CEntity* e = p.markup->NewEntity(kRectangle);
                auto* b = static_cast<CPointListBlock*>(e->NewBlock(kPointListBlock));
                for (CVector3 v : {CVector3(x, y), {x + 0.7, y}, {x + 0.7, y + 0.5}, {x, y + 0.5}, {x, y}})
                    b->AddPoint(v);
                b->SetFilled(true);
                b->SetFillColor(0xC08040);
                b->SetStrokeWidth(-2);
                break;
            }
            case 2: {
                CEntity* e = p.markup->NewEntity(kText);
                auto* t = static_cast<CTextBlock*>(e->NewBlock(kTextBlock));
                t->SetText("NOTE A\nB");
                t->SetAnchor({x, y});
                t->SetCharHeight(0.2);
                // Angles are in tenths of a degree, so the texts stand at 0, 45, 90 and 135
                // degrees. A turned text reaches beyond its unturned box, which the test for lying
                // outside has to allow for.
                t->SetAngle((i % 4) * 450);
                // Every third index gets the border bit 0x4000000, so texts with the wider
                // bordered frame are tested as well.
                t->SetBackgroundColor(i % 3 ? 0x40FFFFFF : 0x0400FFFF);
                break;
            }
            case 3: {
                CEntity* e = p.markup->NewEntity(kArc);
                auto* a = static_cast<CArcBlock*>(e->NewBlock(kArcBlock));
                a->SetThirdPoint({x + 0.4, y + 0.4});
                // First and second point are equal, which makes a full circle of radius 0.4 about
                // the third.
                a->SetFirstPoint({x + 0.8, y + 0.4});
                a->SetSecondPoint({x + 0.8, y + 0.4});
                a->SetStrokeWidth(-4);
                break;
            }
            default: {
                CEntity* e = p.markup->NewEntity(kHighlight);
                auto* b = static_cast<CPointListBlock*>(e->NewBlock(kPointListBlock));
                b->AddPoint({x, y});
                b->AddPoint({x + 0.9, y});
                b->SetStrokeColor(0x00FFFF | 0x8000000);
                // Twenty pixels wide, so the stroke reaches ten pixels beyond its points. The row
                // at y 3.5 lies at window y 650 and its highlights cover 640 to 660, past the
                // window's lower edge at 645. Judging by the points alone would leave them out and
                // change pixels.
                b->SetStrokeWidth(-20);
                break;
            }
        }
    }
    // Draws the page twice with the same visible area: on an image for the pixels, and on a
    // recorder whose number of operations shows how much was left out. An empty optional means no
    // limit, so everything is drawn.
    auto render = [&](std::optional<CRect> visible, int& drawn) {
        QImage image(2100, 1100, QImage::Format_RGB32);
        image.fill(Qt::white);
        {
            CImageDC dc(image);
            // The image shows window y from -100 on: the fake mapping puts page y 10 at window y 0.
            dc.GetPainter()->translate(0, 100);
            p.host.visible = visible;
            DrawPageLayers(&p.node, &dc, p.host);
        }
        CRecordingDC rec;
        DrawPageLayers(&p.node, &rec, p.host);
        drawn = int(rec.ops.size());
        return image;
    };
    int all = 0, some = 0;
    render(std::nullopt, all);  // lays every text out first
    const QImage whole = render(std::nullopt, all);
    // Page x 6.55 to 12.5, y 3.55 to 7: the row at y 3.5 lies just outside, its highlights reach in.
    const CRect window(655, 300, 1250, 645);
    const QImage part = render(window, some);
    // The window covers about 6 by 3.5 of the 20 by 10 page units, roughly a tenth, so a third
    // leaves ample room for entities that only reach in at the edge.
    EXPECT_LT(some, all / 3);
    int differ = 0, marked = 0;
    // The image is shifted down by 100 pixels, so window rows are read 100 further down; the
    // columns are not shifted.
    for (int y = window.top + 100; y < window.bottom + 100; ++y)
        for (int x = window.left; x < window.right; ++x) {
            differ += whole.pixel(x, y) != part.pixel(x, y);
            marked += part.pixel(x, y) != qRgb(255, 255, 255);
        }
    // The window has 595 * 345 = 205,275 pixels, of which at least about a twentieth must be
    // marked. Two blank images would also be equal, and this rules them out.
    EXPECT_GT(marked, 10000);  // the window holds a fair share of the markup
    EXPECT_EQ(differ, 0);
}

// std::tm counts years from 1900 and months from 0, so 199 and 11 mean December 2099. The -1 lets
// mktime find out whether daylight time applies. The times are local, which is why the expected
// number is computed here and not written as a constant.
TEST(StampDates, FormatAndParse) {
    std::tm tm{};
    tm.tm_year = 199;  // 2099
    tm.tm_mon = 11;
    tm.tm_mday = 31;
    tm.tm_hour = 23;
    tm.tm_min = 59;
    tm.tm_isdst = -1;
    const long long t = std::mktime(&tm);
    EXPECT_EQ(FormatStampDate(t).str(), "12/31/99, 23:59");
    EXPECT_EQ(ParseStampDate("12/31/99, 23:59"), t);  // always 2000 plus the two digits
    // The text has no seconds, so only a whole minute survives the way there and back: 1700000000
    // leaves 20 when divided by 60 and is cut to 1699999980.
    EXPECT_EQ(ParseStampDate(FormatStampDate(1700000000 - 1700000000 % 60)), 1700000000 - 1700000000 % 60);
    // Each bad text breaks one rule: nothing there, no time, a letter in the month, a one-digit
    // hour, month 13, the wrong separator, hour 24. All give -1.
    for (const char* bad : {"", "12/31/99", "1x/31/99, 23:59", "12/31/99, 2:59", "13/01/20, 10:00",
                            "12-31-99, 23:59", "12/31/99, 24:00"})
        EXPECT_EQ(ParseStampDate(bad), -1) << bad;
}

// Classes 0 to 3 stand for fixed radii in pixels; the 9 is no such class and comes back as the
// radius itself.
TEST(TrapRadius, ClassesAndTheirSettings) {
    struct Case {
        int cls, radius;
    };
    for (const Case& c : {Case{0, 3}, Case{1, 5}, Case{2, 7}, Case{3, 11}, Case{9, 9}})
        EXPECT_EQ(TrapRadiusForClass(c.cls), c.radius) << c.cls;
}

// The fixed mapping of the fake host: 100 window pixels a page unit. Trap radius class 1 is 5 pixels.
TEST(Handles, TheNearestHandleIsFoundWithinTheTrapRadiusOrOnTheEditedEntity) {
    CFakeHost host;
    auto toWindow = [&](const CVector3& v) { return host.PageToWindow(v); };
    // The last handle lies five pixels from the first, so either is within reach of the other when
    // one of them is skipped: at (1, 1) with 0 skipped, the answer is 3.
    const std::vector<CVector3> handles = {{1, 1}, {2, 1}, {2, 2}, {1.05, 1}};
    struct Case {
        const char* what;
        std::vector<CVector3> handles;
        CVector3 p;
        int skip;
        bool entityHit;
        int expected;
    };
    const Case cases[] = {
        {"5 pixels away is hit", handles, {2.05, 1}, 2, false, 1},
        {"6 pixels away is not", handles, {2.06, 1}, 2, false, -1},
        {"3 and 4 pixels: the diagonal 5 is hit", handles, {2.03, 2.04}, 1, false, 2},
        {"the skipped handle is no candidate", handles, {2, 1}, 1, false, -1},
        {"the same point, another skipped", handles, {2, 1}, 2, false, 1},
        {"skip 0 leaves out handle 0 too", handles, {1, 1}, 0, false, 3},
        {"the first of equally near ones", {{1, 1}, {3, 1}, {1, 3}}, {2, 1}, 2, false, -1},
        {"far, but on the edited entity", handles, {1.5, 1.5}, 3, true, 0},
        {"one handle is enough when another is skipped", {{1, 1}}, {1, 1}, 1, false, 0},
        {"one handle is not enough for skip 0", {{1, 1}}, {1, 1}, 0, false, -1},
        {"no handles", {}, {1, 1}, 1, true, -1},
    };
    // The 25 is the square of the 5-pixel radius and is compared with the squared distance, so 3
    // and 4 pixels give 9 + 16 = 25, still a hit, while 6 pixels give 36. When the cursor is on
    // the edited entity the limit is dropped: at (1.5, 1.5) handles 0, 1 and 2 are equally far and
    // the first wins.
    for (const Case& c : cases) {
        const int got =
            FindNearestHandleIn(c.handles, c.p, c.skip, toWindow, 25, [&](CPoint) { return c.entityHit; });
        EXPECT_EQ(got, c.expected) << c.what;
    }
    // Equal distances keep the first: (2, 1) lies 1 from both (1, 1) and (3, 1); the entity decides.
    EXPECT_EQ(
        FindNearestHandleIn({{1, 1}, {3, 1}, {1, 3}}, {2, 1}, 2, toWindow, 25, [](CPoint) { return true; }),
        0);
}

// The distances across and down are added, not squared, and the sum must be below 4: 2 + 1 = 3 is
// near, 2 + 2 = 4 is not. Only the last point added counts, and a block without points is never
// near.
TEST(Handles, NearTheLastVertexMeansUnderFourPixelsAcrossAndDown) {
    CFakeHost host;
    auto toWindow = [&](const CVector3& v) { return host.PageToWindow(v); };
    CPointListBlock list;
    EXPECT_FALSE(IsNearLastPoint(&list, {0, 0}, toWindow));  // a block without points
    list.AddPoint({5, 5});
    list.AddPoint({1, 1});
    EXPECT_TRUE(IsNearLastPoint(&list, {1.02, 1.01}, toWindow));   // 2 + 1
    EXPECT_FALSE(IsNearLastPoint(&list, {1.02, 1.02}, toWindow));  // 2 + 2
    EXPECT_FALSE(IsNearLastPoint(&list, {5, 5}, toWindow));        // the first point counts for nothing
}

// A page reference is the file name followed by ;PG and a number. On success the string is cut at
// the first such mark, so "abcd;PG1;PG2" gives 1 and "abcd". The mark after a single character is
// not accepted: -1 comes back and the string stays whole, as it does when there is no mark.
TEST(PageReferences, SplitPageNumber) {
    struct Case {
        const char* in;
        int number;
        const char* out;
    };
    const Case cases[] = {{"abc.tif;PG12", 12, "abc.tif"},
                          {"a;PG3", -1, "a;PG3"},
                          {"plan.tif", -1, "plan.tif"},
                          {"abcd;PG1;PG2", 1, "abcd"}};
    for (const Case& c : cases) {
        // The function changes the string it is given, so each case works on a copy and checks
        // both the number and what remains of the name.
        CString s(c.in);
        EXPECT_EQ(SplitPageNumber(s), c.number) << c.in;
        EXPECT_EQ(s.str(), c.out);
    }
}

}  // namespace
