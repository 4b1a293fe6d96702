/*
 * Builds a small drawing set: one bilevel TIFF per sheet and a document whose pages refer to those
 * images. MakeSampleDocument writes the images first, then builds the page tree, puts a hotspot
 * and review markup on the cover and saves last. The order of SampleSheets ties the steps
 * together, since a sheet's position picks its drawing routine and the hotspot leads from page 0
 * to page 1. Drawing is in inches with y growing downwards from the top left corner, while page
 * points count y upwards from the top edge, so points on the sheet have a negative y there.
 */
#include "tools/SampleDocument.h"

#include <QFont>
#include <QImage>
#include <QPainter>
#include <QPen>
#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <map>
#include <memory>
#include <system_error>

#include "foundation/ErrorCodes.h"
#include "model/library/DocumentModel.h"
#include "model/library/EntityBlocks.h"
#include "model/library/Layer.h"
#include "model/library/PageNode.h"
#include "platform/kits/ImageKit.h"
#include "platform/kits/TiffWriter.h"

namespace fs = std::filesystem;

namespace {

constexpr double kSheetWidth = 44.0;  // inches, E size landscape
constexpr double kSheetHeight = 34.0;
const char* kProject = "ZEMBRIX SAMPLE PROJECT";

// The cover sheet's index line of the floor plan, where the hotspot sits (inches from the top left).
constexpr double kIndexLeft = 4.0;
// Baseline of the first index entry; later ones follow at kIndexLine, so the floor plan, second in
// the list, sits at 9.2. The hotspot is computed from the same constants and moves along with the
// text.
constexpr double kIndexTop = 8.0;
constexpr double kIndexLine = 1.2;

// Draws in inches on a white sheet; the painter is scaled to the resolution.
class SheetPainter {
public:
    // Smoothing is off because the image ends up with one bit per pixel: gray edge pixels would be
    // forced to black or white anyway and leave strokes uneven.
    SheetPainter(QImage& image, int dpi) : m_p(&image) {
        m_p.setRenderHint(QPainter::Antialiasing, false);
        m_p.setRenderHint(QPainter::TextAntialiasing, false);
        m_p.scale(dpi, dpi);
    }
    // The width is in inches, as the painter is scaled by the resolution. Flat caps end a line
    // exactly at its end points, and clearing the brush keeps Rect and Circle to outlines.
    void Pen(double width, Qt::PenStyle style = Qt::SolidLine) {
        QPen pen(Qt::black);
        pen.setWidthF(width);
        pen.setStyle(style);
        pen.setCapStyle(Qt::FlatCap);
        m_p.setPen(pen);
        m_p.setBrush(Qt::NoBrush);
    }
    void Line(double x1, double y1, double x2, double y2) { m_p.drawLine(QPointF(x1, y1), QPointF(x2, y2)); }
    void Rect(double x, double y, double w, double h) { m_p.drawRect(QRectF(x, y, w, h)); }
    void Fill(double x, double y, double w, double h) { m_p.fillRect(QRectF(x, y, w, h), Qt::black); }
    void Circle(double cx, double cy, double r) { m_p.drawEllipse(QPointF(cx, cy), r, r); }
    // Here x and y are the centre, not a corner. Qt takes angles in sixteenths of a degree, with 0
    // at three o'clock and positive spans running counterclockwise.
    void Arc(double x, double y, double r, int startDeg, int spanDeg) {
        m_p.drawArc(QRectF(x - r, y - r, 2 * r, 2 * r), startDeg * 16, spanDeg * 16);
    }
    // Text whose cap height is about `size` inches, its baseline at y.
    void Text(double x, double y, double size, const QString& text, bool bold = false) {
        // Saving the state undoes the shift and scale and also gives back the caller's pen, so
        // lines drawn after a text keep their width and style.
        m_p.save();
        m_p.translate(x, y);
        const double unit = 1.0 / 100.0;  // fonts are set in 1/100 inch so that hinting stays sane
        m_p.scale(unit, unit);
        QFont font("DejaVu Sans");
        // A font pixel is 1/100 inch here and capitals are taken as 0.72 of the font size: a size
        // of 0.5 gives 0.5 / 0.72 / 0.01, cut to 69. At least 1 is kept because Qt refuses a pixel
        // size of 0.
        font.setPixelSize(std::max(1, static_cast<int>(size / 0.72 / unit)));
        font.setBold(bold);
        font.setStyleStrategy(QFont::NoAntialias);
        m_p.setFont(font);
        m_p.setPen(Qt::black);
        m_p.drawText(QPointF(0, 0), text);
        m_p.restore();
    }
    void CenteredText(double cx, double y, double size, const QString& text) {
        Text(cx - size * 0.36 * text.size(), y, size, text);
    }

private:
    QPainter m_p;
};

void DrawFrame(SheetPainter& s, const CSampleSheet& sheet) {
    s.Pen(0.06);
    s.Rect(0.75, 0.75, kSheetWidth - 1.5, kSheetHeight - 1.5);
    // Title block along the right edge.
    const double tbLeft = kSheetWidth - 7.5;
    s.Pen(0.04);
    s.Line(tbLeft, 0.75, tbLeft, kSheetHeight - 0.75);
    for (double y : {6.0, 12.0, 24.0, 28.0}) s.Line(tbLeft, y, kSheetWidth - 0.75, y);
    s.Text(tbLeft + 0.4, 2.0, 0.28, kProject, true);
    s.Text(tbLeft + 0.4, 3.0, 0.25, "1 SAMPLE WAY, SPRINGFIELD");
    s.Text(tbLeft + 0.4, 7.0, 0.2, "ISSUED FOR BID");
    s.Text(tbLeft + 0.4, 8.0, 0.2, "DATE: 2026-12-17");
    s.Text(tbLeft + 0.4, 9.0, 0.2, "SCALE: 1/8\" = 1'-0\"");
    s.Text(tbLeft + 0.4, 25.5, 0.3, "SHEET TITLE");
    s.Text(tbLeft + 0.4, 27.0, 0.5, QString::fromStdString(sheet.title).toUpper(), true);
    s.Text(tbLeft + 0.4, 29.5, 0.3, "SHEET");
    s.Text(tbLeft + 0.4, 32.2, 1.0, QString::fromStdString(sheet.number), true);
}

// Column lines A.. and row lines 1.. with their bubbles.
void DrawGrid(SheetPainter& s, int columns, int rows) {
    // Seven columns and six rows span x 4 to 28 and y 4 to 24. DrawFloorPlan places its outer
    // walls, and DrawFoundation its footings, on the same figures, so a change here has to be made
    // there too.
    const double left = 4.0, top = 4.0, step = 4.0;
    for (int c = 0; c < columns; ++c) {
        double x = left + c * step;
        s.Pen(0.015, Qt::DashDotLine);
        // Each grid line runs an inch past the last crossing.
        s.Line(x, top, x, top + (rows - 1) * step + 1.0);
        s.Pen(0.03);
        s.Circle(x, top - 1.0, 0.6);
        // Letters come from counting on from 'A', which holds for up to 26 columns.
        s.Text(x - 0.2, top - 0.8, 0.5, QString(QChar('A' + c)));
    }
    for (int r = 0; r < rows; ++r) {
        double y = top + r * step;
        s.Pen(0.015, Qt::DashDotLine);
        s.Line(left, y, left + (columns - 1) * step + 1.0, y);
        s.Pen(0.03);
        s.Circle(left - 1.6, y, 0.6);
        s.Text(left - 1.8, y + 0.25, 0.5, QString::number(r + 1));
    }
}

// The cast relies on the block being created as kPointListBlock just here. The block is returned
// so that a caller can go on to set more, as the filled rectangle does.
CPointListBlock* AddPoints(CEntity* e, std::initializer_list<CVector3> points, int colour, double width) {
    auto* b = static_cast<CPointListBlock*>(e->NewBlock(kPointListBlock));
    for (const CVector3& p : points) b->AddPoint(p);
    b->SetStrokeColor(colour);
    b->SetStrokeWidth(width);  // negative: pixels on the screen
    return b;
}

// A review's markup on the cover's lower half, one entity of each common kind, so that the page view has
// something of everything to draw. Page y counts upwards from the top edge.
void AddReviewMarkup(CPageNode* page) {
    CLayer* layer = page->AddLayer("Review", true, 0);
    // Without a layer the markup is simply left out; the caller is not told and still saves the
    // document.
    if (!layer) return;
    AddPoints(layer->NewEntity(kLine), {{4, -20}, {14, -20}}, 0x0000FF, -3);
    AddPoints(layer->NewEntity(kPolyline), {{4, -23}, {8, -26}, {12, -23}, {16, -26}}, 0x00A000, -2);
    // The first corner is given again as the fifth point to close the outline.
    CPointListBlock* box = AddPoints(layer->NewEntity(kRectangle),
                                     {{18, -20}, {23, -20}, {23, -24}, {18, -24}, {18, -20}}, 0, -1);
    box->SetFilled(true);
    box->SetFillColor(0xFFC080);
    AddPoints(layer->NewEntity(kHighlight), {{4, -28.5}, {14, -28.5}}, 0x00FFFF | 0x8000000, -24);
    // The entity is a kLine like the first one; what makes it an arrow is the kArrowBlock it holds
    // instead of a point list.
    CEntity* arrowed = layer->NewEntity(kLine);
    auto* arrow = static_cast<CArrowBlock*>(arrowed->NewBlock(kArrowBlock));
    arrow->AddPoint({26, -21});
    arrow->AddPoint({32, -24});
    arrow->SetArrowType(2);
    arrow->SetArrowSize(0.8);
    arrow->SetStrokeColor(0xFF00FF);
    arrow->SetStrokeWidth(-2);
    CEntity* text = layer->NewEntity(kText);
    auto* t = static_cast<CTextBlock*>(text->NewBlock(kTextBlock));
    t->SetText("FIELD VERIFY\nALL DIMENSIONS");
    t->SetAnchor({18, -27});
    t->SetCharHeight(0.5);
    t->SetLineSpacing(1.5);  // a new layer's spacing: one and a half character heights
    t->SetForegroundColor(0x000080);
    CEntity* circle = layer->NewEntity(kArc);
    auto* arc = static_cast<CArcBlock*>(circle->NewBlock(kArcBlock));
    arc->SetThirdPoint({30, -28});
    arc->SetFirstPoint({32, -28});
    arc->SetSecondPoint({32, -28});
    arc->SetStrokeColor(0x808000);
    arc->SetStrokeWidth(-3);
    AddPoints(layer->NewEntity(kPoint), {{36, -21}}, 0x0000FF, 0);
    CEntity* note = layer->NewEntity(kNote);
    auto* n = static_cast<CTextBlock*>(note->NewBlock(kTextBlock));
    n->SetText("1");
    n->SetAnchor({36, -25});
    n->SetBackgroundColor(0x00A0FFFF & 0xFFFFFF);
    // A note gets a second block beside its text; nothing is set on this one.
    note->NewBlock(kActionBlock);
    CEntity* attachment = layer->NewEntity(kAttachment);
    auto* a = static_cast<CAttachmentBlock*>(attachment->NewBlock(kAttachmentBlock));
    a->SetPosition({36, -29});
    // Only the name is recorded; the sample set contains no file written under it.
    a->SetFileName("door-schedule.pdf");
}

void DrawCover(SheetPainter& s) {
    s.Text(4.0, 4.5, 1.4, kProject, true);
    s.Text(4.0, 6.4, 0.5, "SHEET INDEX");
    s.Pen(0.03);
    s.Line(kIndexLeft, 6.8, kIndexLeft + 16.0, 6.8);
    int line = 0;
    for (const CSampleSheet& sheet : SampleSheets()) {
        // Baselines fall at 8.0, 9.2, 10.4 and 11.6 in the order of SampleSheets. The hotspot
        // counts on the floor plan being the second line.
        double y = kIndexTop + line++ * kIndexLine;
        s.Text(kIndexLeft, y, 0.45, QString::fromStdString(sheet.number));
        s.Text(kIndexLeft + 4.0, y, 0.45, QString::fromStdString(sheet.title).toUpper());
    }
    // A key plan: the building outline.
    s.Pen(0.08);
    s.Rect(24.0, 8.0, 10.0, 7.0);
    s.Line(24.0, 11.5, 34.0, 11.5);
    s.Text(24.0, 17.0, 0.4, "KEY PLAN");
}

void DrawFloorPlan(SheetPainter& s) {
    DrawGrid(s, 7, 6);
    // Exterior walls and a corridor with rooms off it.
    const double left = 4.0, top = 4.0, right = 28.0, bottom = 24.0;
    s.Pen(0.12);
    s.Rect(left, top, right - left, bottom - top);
    s.Pen(0.08);
    // The two lines at 13 and 15 are the corridor walls; rooms lie above the first and below the
    // second.
    s.Line(left, 13.0, right, 13.0);
    s.Line(left, 15.0, right, 15.0);
    static const char* kRooms[] = {"OFFICE 101", "OFFICE 102", "CONFERENCE 103", "STORAGE 104",
                                   "LOBBY 105",  "OFFICE 106", "OFFICE 107",     "MECH 108"};
    // Four bays of 6 inches fill the 24 inches between the outer walls, each with one room on
    // either side of the corridor.
    for (int i = 0; i < 4; ++i) {
        double x = left + i * 6.0;
        s.Pen(0.08);
        // The first bay starts on the outer wall, which is already drawn.
        if (i > 0) {
            s.Line(x, top, x, 13.0);
            s.Line(x, 15.0, x, bottom);
        }
        // Doors onto the corridor: a leaf and its swing.
        s.Pen(0.03);
        s.Line(x + 1.0, 13.0, x + 1.0, 10.0);
        // The hinge is at x + 1 on the corridor wall and the leaf is 3 inches long, so a quarter
        // circle of radius 3 from 0 to 90 degrees joins the wall at x + 4 to the leaf's tip. The
        // lower door uses 270 to 360 because its leaf points down.
        s.Arc(x + 1.0, 13.0, 3.0, 0, 90);
        s.Line(x + 1.0, 15.0, x + 1.0, 18.0);
        s.Arc(x + 1.0, 15.0, 3.0, 270, 90);
        s.Text(x + 1.5, 8.0, 0.3, kRooms[i]);
        // The second half of kRooms belongs to the lower side, so the table needs twice as many
        // names as there are bays.
        s.Text(x + 1.5, 20.5, 0.3, kRooms[4 + i]);
    }
    s.Text(left, bottom + 2.5, 0.6, "FLOOR PLAN - LEVEL 1", true);
}

void DrawElevations(SheetPainter& s) {
    const double left = 4.0, right = 28.0;
    for (int level = 0; level < 4; ++level) {
        // Levels go up the sheet, so y falls: 24, 19, 14 and 9. The building's outline spans the
        // first to the last of them, and the heights in the labels rise by 12 feet a level.
        double y = 24.0 - level * 5.0;
        s.Pen(0.02, Qt::DashLine);
        s.Line(left - 1.0, y, right + 2.0, y);
        s.Text(right + 2.3, y + 0.15, 0.3, QString("LEVEL %1  +%2'-0\"").arg(level + 1).arg(level * 12));
    }
    s.Pen(0.1);
    s.Rect(left, 9.0, right - left, 15.0);
    s.Pen(0.04);
    // Each storey has eight windows, the last ending at 5 + 21 + 1.8 = 27.8, just inside the wall
    // at 28. Their tops lie 1.5 inches below the level line above.
    for (int row = 0; row < 3; ++row)
        for (int col = 0; col < 8; ++col) s.Rect(left + 1.0 + col * 3.0, 10.5 + row * 5.0, 1.8, 2.5);
    s.Text(left, 27.0, 0.6, "SOUTH ELEVATION", true);
}

void DrawFoundation(SheetPainter& s) {
    DrawGrid(s, 7, 6);
    for (int c = 0; c < 7; ++c)
        for (int r = 0; r < 6; ++r) {
            // Centres on the crossings of DrawGrid, with a 1.6 inch footing outline and a filled
            // 0.4 inch column in the middle.
            double x = 4.0 + c * 4.0, y = 4.0 + r * 4.0;
            s.Pen(0.05);
            s.Rect(x - 0.8, y - 0.8, 1.6, 1.6);
            s.Fill(x - 0.2, y - 0.2, 0.4, 0.4);
        }
    s.Text(4.0, 27.0, 0.6, "FOUNDATION PLAN", true);
    s.Text(4.0, 28.2, 0.3, "F1: 5'-0\" x 5'-0\" x 1'-6\" SPREAD FOOTING, TYP.");
}

// The sheet drawn and written as a bilevel Group 4 TIFF.
bool WriteSheetImage(const std::string& path, const CSampleSheet& sheet, int index, int dpi,
                     std::string& error) {
    const int width = static_cast<int>(kSheetWidth * dpi);
    const int height = static_cast<int>(kSheetHeight * dpi);
    // One byte a pixel: 600 dpi gives 26400 x 20400, about 539 million bytes, so a failed
    // allocation is a real case and is checked before drawing.
    QImage image(width, height, QImage::Format_Grayscale8);
    if (image.isNull()) {
        error = "Not enough memory for a sheet of " + std::to_string(width) + " x " + std::to_string(height);
        return false;
    }
    image.fill(Qt::white);
    {
        // The painter lives only in this block, so painting has ended before the pixels are read
        // below.
        SheetPainter s(image, dpi);
        DrawFrame(s, sheet);
        // The index is the sheet's position in SampleSheets. From 3 on the foundation plan is
        // drawn, so a further sheet needs a case of its own.
        switch (index) {
            case 0:
                DrawCover(s);
                break;
            case 1:
                DrawFloorPlan(s);
                break;
            case 2:
                DrawElevations(s);
                break;
            default:
                DrawFoundation(s);
                break;
        }
    }
    CKitTiffWriter writer;
    if (writer.Open(path, CKitTiffWriter::Bilevel, width, height, dpi, dpi) != KIT_SUCCESS) {
        error = "Cannot write " + path;
        return false;
    }
    // Eight pixels to a byte, rounded up so that a width not divisible by 8 keeps its last pixels.
    std::vector<std::uint8_t> row(static_cast<size_t>((width + 7) / 8));
    for (int y = 0; y < height; ++y) {
        const uchar* gray = image.constScanLine(y);
        std::fill(row.begin(), row.end(), 0);
        // Pixels darker than mid-gray become set bits, the leftmost in the high bit: x = 10 sets
        // 0x20 in byte 1. The row has to be cleared first, as bits are only ever added.
        for (int x = 0; x < width; ++x)
            if (gray[x] < 128) row[static_cast<size_t>(x >> 3)] |= static_cast<std::uint8_t>(0x80 >> (x & 7));
        if (writer.WriteRow(row.data()) != KIT_SUCCESS) {
            // Commit is reached only after the last row went through; a failed row gives the file
            // up here instead.
            writer.Abandon();
            error = "Cannot write " + path;
            return false;
        }
    }
    if (writer.Commit() != KIT_SUCCESS) {
        error = "Cannot write " + path;
        return false;
    }
    return true;
}

}  // namespace

// Built on the first call and shared by reference afterwards. The order matters to the drawing
// routines, the cover's index and the hotspot; an empty folder puts the page directly under the
// root.
const std::vector<CSampleSheet>& SampleSheets() {
    static const std::vector<CSampleSheet> sheets = {
        {"G-001", "Cover Sheet", ""},
        {"A-101", "Floor Plan", "Architectural"},
        {"A-201", "Elevations", "Architectural"},
        {"S-101", "Foundation Plan", "Structural"},
    };
    return sheets;
}

// Gives a bare name without a folder: "sets/demo.ext" and sheet A-101 make "demo_A-101.tif". The
// caller adds the folder for writing and stores the bare name in the page.
std::string SampleImageName(const std::string& documentPath, const CSampleSheet& sheet) {
    return fs::path(documentPath).stem().string() + "_" + sheet.number + ".tif";
}

// Every failure returns false with the reason in error; on success error is left as it was.
bool MakeSampleDocument(const std::string& documentPath, const CSampleOptions& options, std::string& error) {
    if (options.dpi < 10 || options.dpi > 600) {
        error = "The resolution must lie between 10 and 600 dpi.";
        return false;
    }
    const fs::path target(documentPath);
    std::error_code ec;
    // A folder that already exists is no error, and a bare file name skips this step, leaving ec
    // clear.
    if (target.has_parent_path()) fs::create_directories(target.parent_path(), ec);
    if (ec) {
        error = "Cannot create the folder " + target.parent_path().string() + ": " + ec.message();
        return false;
    }
    const fs::path folder = target.has_parent_path() ? target.parent_path() : fs::path(".");
    const auto& sheets = SampleSheets();
    // The position is passed on because it selects the drawing. The first image that fails ends
    // the run before a document is made.
    for (size_t i = 0; i < sheets.size(); ++i)
        if (!WriteSheetImage((folder / SampleImageName(documentPath, sheets[i])).string(), sheets[i],
                             static_cast<int>(i), options.dpi, error))
            return false;

    CDocumentModel model;
    if (ZV_ERR e = model.NewDocument(); e != ZV_OK) {
        error = ErrorCodeText(e);
        return false;
    }
    model.SetTitle(kProject);
    model.SetVersion("6.02");
    CPageNode* root = model.GetRoot();
    std::vector<CPageNode*> pages;
    std::map<std::string, CPageNode*> folders;
    for (const CSampleSheet& sheet : sheets) {
        CPageNode* parent = root;
        if (!sheet.folder.empty()) {
            // Looking up a new name inserts a null pointer, and f refers to that entry, so
            // assigning to it records the folder. The second architectural sheet then finds it and
            // goes into the same one.
            CPageNode*& f = folders[sheet.folder];
            if (!f) {
                auto node = std::make_unique<CPageNode>(kFolderKind, sheet.folder);
                f = root->InsertPage(node, kInsertLastChild);
            }
            parent = f;
        }
        auto node = std::make_unique<CPageNode>(kPageKind, sheet.number + " " + sheet.title);
        // From here on the code uses the pointer that InsertPage returns; null means that the page
        // was not taken.
        CPageNode* page = parent->InsertPage(node, kInsertLastChild);
        if (!page) {
            error = "The page tree refused a page.";
            return false;
        }
        // Stored relative to the document, so the set can be moved as a whole.
        page->SetImageFile(SampleImageName(documentPath, sheet), false);
        pages.push_back(page);
    }

    // The cover sheet's index line of the floor plan jumps to it.
    CPageNode* cover = pages[0];
    CLayer* hotspots = cover->GetHotspotsLayer();
    CEntity* hotspot =
        hotspots ? hotspots->NewEntity(kRectangularHotspot) : cover->CreateHotspotEntity(kRectangularHotspot);
    auto* outline = static_cast<CPointListBlock*>(hotspot->NewBlock(kPointListBlock));
    // Page points count y upwards from the sheet's top edge: a line below the top has a negative y.
    const double top = -(kIndexTop + kIndexLine - 0.6);
    outline->AddPoint({kIndexLeft - 0.2, top, 0});
    outline->AddPoint({kIndexLeft + 12.0, top, 0});
    outline->AddPoint({kIndexLeft + 12.0, top - 0.8, 0});
    outline->AddPoint({kIndexLeft - 0.2, top - 0.8, 0});
    outline->AddPoint({kIndexLeft - 0.2, top, 0});
    auto* action = static_cast<CActionBlock*>(hotspot->NewBlock(kActionBlock));
    // The target is a page of the tree, which is why the hotspot is made only after the loop has
    // inserted the pages.
    action->SetTargetPage(pages[1]);
    action->SetActionType(2);
    AddReviewMarkup(cover);

    // Saving comes last, since later changes to the model would not reach the file.
    if (ZV_ERR e = model.Save(documentPath.c_str(), 2, 2011, nullptr, true, false); e != ZV_OK) {
        error = "Cannot save " + documentPath + ": " + ErrorCodeText(e);
        return false;
    }
    return true;
}
