// Image overlays and seals, point markers, attachment icons and the date stamps of markup.

#include <QImageReader>
#include <QPainter>
#include <algorithm>
#include <cctype>
#include <cmath>
#include <ctime>
#include <filesystem>
#include <map>

#include "formats/BinaryDocFormat.h"
#include "formats/DocFormat.h"
#include "model/document/TW2Doc1.h"
#include "model/library/EntityBlocks.h"
#include "model/library/Layer.h"
#include "model/library/PageNode.h"
#include "platform/base/Profile.h"
#include "platform/ui/DC.h"
#include "view/DrawMath.h"
#include "view/EntityDraw.h"

using namespace drawmath;

namespace {

// Pictures of image blocks, by the handle the block carries: a failed load is remembered with its file
// name so that it is tried again only when the name changes.
struct CPicture {
    // The file name at the last attempt, successful or not; LoadImageBlockPicture compares it with
    // the block's current name to decide whether to read again.
    std::string reference;
    QImage image;
    bool failed = false;
    // Has to go back to -1 whenever image is replaced, or the turned copy of the old picture would
    // still be drawn.
    int rotatedFor = -1;  // the display rotation of the cached turned copy
    QImage rotated;
};
// A map keeps its elements in place when others are added, so a reference handed out by PictureOf
// stays valid while further pictures arrive.
std::map<std::intptr_t, CPicture>& Pictures() {
    static std::map<std::intptr_t, CPicture> pictures;
    return pictures;
}
// Starts at 1 because a handle of 0 marks a block that has none yet.
std::intptr_t g_nextPicture = 1;

// Gives the block a handle on first use and creates its empty entry, which is why the block cannot
// be const here.
CPicture& PictureOf(CImageBlock& block) {
    if (block.GetPicture() == 0) block.SetPicture(g_nextPicture++);
    return Pictures()[block.GetPicture()];
}

// Only s is lowered, so ext must be given in lower case: "PLAN.PDF" matches ".pdf" but would not
// match ".PDF".
bool EndsWithNoCase(const std::string& s, const char* ext) {
    const size_t n = std::strlen(ext);
    if (s.size() < n) return false;
    for (size_t i = 0; i < n; ++i)
        if (std::tolower(static_cast<unsigned char>(s[s.size() - n + i])) != ext[i]) return false;
    return true;
}

// Takes the picture out of a signature object read by the binary document format. A wrong reader
// type, empty or unreadable bytes, a thrown ZV_ERR and exhausted memory all end in a null image,
// which the caller records as a failed load.
QImage ReadSealPicture(const std::string& path) {
    try {
        std::unique_ptr<CDocFormat> format =
            CreateDocFormat(DOC_TYPE_ZX2000, 2099, GetProfileString("Seals", "Signature Key", "").c_str());
        auto* reader = dynamic_cast<CBinaryDocFormat*>(format.get());
        if (!reader) return QImage();
        CString name, description;
        std::vector<std::uint8_t> bytes;
        reader->ReadSignatureObject(path.c_str(), GetProfileString("Seals", "Signature Key", "").c_str(),
                                    name, description, bytes);
        QImage image;
        if (bytes.empty() || !image.loadFromData(bytes.data(), static_cast<int>(bytes.size())))
            return QImage();
        return image;
    } catch (ZV_ERR) {
        return QImage();
    } catch (const std::bad_alloc&) {
        return QImage();
    }
}

// Draws a page with a folded corner on white. The id changes only colours: 6019 is grey
// throughout, 6016 and 6017 get a coloured bar, and other ids are all black.
QImage MakeIcon(int id) {
    QImage icon(32, 32, QImage::Format_RGB32);
    icon.fill(Qt::white);
    QPainter p(&icon);
    const QColor ink = id == 6019 ? QColor(0xB0, 0xB0, 0xB0) : QColor(Qt::black);
    p.setPen(QPen(ink, 1));
    const QPoint page[] = {QPoint(6, 2),   QPoint(20, 2), QPoint(26, 8),
                           QPoint(26, 29), QPoint(6, 29), QPoint(6, 2)};
    p.drawPolyline(page, 6);
    p.drawLine(20, 2, 20, 8);
    p.drawLine(20, 8, 26, 8);
    const QColor mark = id == 6016 ? QColor(0x20, 0x40, 0xC0) : id == 6017 ? QColor(0xC0, 0x10, 0x10) : ink;
    p.fillRect(QRect(9, 12, 14, 3), mark);
    p.fillRect(QRect(9, 17, 14, 2), ink);
    p.fillRect(QRect(9, 21, 10, 2), ink);
    return icon;
}

// Each icon is drawn once and kept; the reference stays valid because entries are never removed
// from this map.
const QImage& Icon(int id) {
    static std::map<int, QImage> icons;
    auto it = icons.find(id);
    if (it == icons.end()) it = icons.emplace(id, MakeIcon(id)).first;
    return it->second;
}

}  // namespace

// The result tells whether the block has a picture to show, not whether this call read one: after
// a failed load an older picture still gives true.
bool LoadImageBlockPicture(CImageBlock& block, CTW2Doc1* doc) {
    CPicture& pic = PictureOf(block);
    const std::string reference = block.GetFileName();
    // The usual path on a repaint: the same name with a known outcome touches no file. A fresh
    // entry has an empty name, no failure and no image, so it passes on.
    if (reference == pic.reference && (pic.failed || !pic.image.isNull())) return !pic.image.isNull();
    if (reference.empty()) {
        pic.reference = reference;
        pic.failed = pic.image.isNull();
        return !pic.image.isNull();
    }
    std::string path =
        doc ? doc->ResolveImageFile(CString(reference), "", true).str() : block.ResolveImagePath();
    // The block's own search is the fallback when the document finds nothing.
    if (path.empty()) path = block.ResolveImagePath();
    QImage loaded;
    std::error_code ec;
    // The overload with an error code reports an unreachable path as false instead of throwing out
    // of a paint.
    if (!path.empty() && std::filesystem::is_regular_file(path, ec)) {
        if (EndsWithNoCase(reference, ".dso")) {
            loaded = ReadSealPicture(path);
        } else {
            QImageReader reader(QString::fromStdString(path));
            loaded = reader.read();
        }
    }
    pic.reference = reference;
    if (loaded.isNull()) {
        // The old picture stays; the file is not asked for again until the name changes.
        pic.failed = true;
        return !pic.image.isNull();
    }
    pic.image = std::move(loaded);
    pic.failed = false;
    pic.rotatedFor = -1;
    pic.rotated = QImage();
    if (doc && !doc->GetPathName().IsEmpty()) {
        // The located file, kept relative to the document's folder.
        const std::filesystem::path folder = std::filesystem::path(doc->GetPathName().str()).parent_path();
        // Works on the path text alone. With the document in /a/b, the file /a/b/img/x.png becomes
        // img/x.png, while /a/c/x.png becomes ../c/x.png and is left as it was, because names that
        // climb out of the folder are not stored.
        const std::string relative = std::filesystem::path(path).lexically_relative(folder).generic_string();
        if (!relative.empty() && relative.rfind("..", 0) != 0 && relative != reference) {
            block.SetImageFile(relative);
            // Kept equal to the block's new name, or the next call would see a changed name and
            // read the file again.
            pic.reference = relative;
        }
    }
    return true;
}

// Looks the picture up without loading it or creating an entry, so the width is 0 until
// LoadImageBlockPicture has succeeded.
int GetPictureWidth(const CImageBlock& block) {
    auto it = Pictures().find(block.GetPicture());
    return it == Pictures().end() ? 0 : it->second.image.width();
}

int GetPictureHeight(const CImageBlock& block) {
    auto it = Pictures().find(block.GetPicture());
    return it == Pictures().end() ? 0 : it->second.image.height();
}

// Turns the four corners to find the size of the result, then goes through the result's pixels and
// fetches each from the source by the inverse turn. Working backwards leaves no holes. A null
// image comes back for an empty source, an empty result or failed allocation.
QImage RotateDib(const QImage& source, double a, QRgb fill) {
    if (source.isNull()) return QImage();
    const QImage src = source.convertToFormat(QImage::Format_RGB32);
    const int w = src.width(), h = src.height();
    const double c = std::cos(a), s = std::sin(a);
    int minX = 0, maxX = 0, minY = 0, maxY = 0;
    bool first = true;
    for (auto [x, y] : {std::pair{0, 0}, std::pair{w, 0}, std::pair{0, h}, std::pair{w, h}}) {
        const int rx = static_cast<int>(x * c - y * s), ry = static_cast<int>(x * s + y * c);
        if (first) minX = maxX = rx, minY = maxY = ry, first = false;
        minX = std::min(minX, rx), maxX = std::max(maxX, rx), minY = std::min(minY, ry),
        maxY = std::max(maxY, ry);
    }
    // A 4 by 2 source turned by 270 degrees has corners with x from 0 to 2 and y from -4 to 0, so
    // the result is 2 by 4.
    const int nw = maxX - minX, nh = maxY - minY;
    if (nw <= 0 || nh <= 0) return QImage();
    QImage out(nw, nh, QImage::Format_RGB32);
    if (out.isNull()) return QImage();
    out.fill(fill);
    for (int i = 0; i < nh; ++i) {
        // Rows are counted from the bottom, as the packed bitmaps hold them.
        auto* dst = reinterpret_cast<QRgb*>(out.scanLine(nh - 1 - i));
        for (int j = 0; j < nw; ++j) {
            // Sampled at pixel centres, so that no edge row of the source is lost to rounding.
            const double u = j + minX + 0.5, v = i + minY + 0.5;
            // In that example the pixel i = 0, j = 0 has u = 0.5 and v = -3.5, which leads back to
            // source column 3 and row 0, counted from the bottom.
            const int sx = static_cast<int>(std::floor(u * c + v * s)),
                      sy = static_cast<int>(std::floor(v * c - u * s));
            // Pixels whose origin lies outside the source keep the fill colour.
            if (sx >= 0 && sx < w && sy >= 0 && sy < h)
                dst[j] = reinterpret_cast<const QRgb*>(src.constScanLine(h - 1 - sy))[sx];
        }
    }
    return out;
}

void DrawImageBlock(CImageBlock& block, CDC* dc, CDrawHost& host) {
    CEntity* e = block.GetEntity();
    auto* frame = e ? dynamic_cast<CPointListBlock*>(e->GetBlock(kPointListBlock)) : nullptr;
    // Points 0 and 2 of the entity's frame give the picture's opposite corners, so fewer than
    // three points cannot place it. Draw code -4 draws no picture.
    if (!dc || !frame || frame->GetDrawCode() == -4 || frame->GetPointCount() < 3) return;
    const CPoint p0 = host.PageToWindow(frame->GetPoint(0)), p2 = host.PageToWindow(frame->GetPoint(2));
    LoadImageBlockPicture(block, host.Document());
    CPicture& pic = PictureOf(block);
    if (pic.image.isNull()) return;
    const int rotation = host.rotation & 3;
    const QImage* image = &pic.image;
    if (rotation == 1 || rotation == 3) {
        if (pic.rotatedFor != rotation) {
            // Both quarter turns start from the same 270 degree copy; mirroring it on both axes
            // adds a half turn and gives the opposite one. The copy is cached because resampling
            // each pixel on every paint would be slow.
            pic.rotated = RotateDib(pic.image, 2 * kPi * 270 / 360, qRgb(0, 0, 0));
            if (rotation == 3 && !pic.rotated.isNull()) pic.rotated = pic.rotated.mirrored(true, true);
            // Set even if the copy is null, so a failed turn is not repeated at each paint.
            pic.rotatedFor = rotation;
        }
        // A turned copy that could not be made leaves the frame alone on the page.
        if (pic.rotated.isNull()) return;
        image = &pic.rotated;
    }
    // Declared outside the branch because image may point to it until the picture is drawn.
    QImage mirrored;
    if (rotation == 2) {
        mirrored = image->mirrored(true, true);
        image = &mirrored;
    }
    // The right and bottom edges of a rectangle are exclusive, so 1 is added to cover the corner
    // pixels: corners at 10 and 50 give 10 to 51, a width of 41.
    const CRect dest(std::min(p0.x, p2.x), std::min(p0.y, p2.y), std::max(p0.x, p2.x) + 1,
                     std::max(p0.y, p2.y) + 1);
    // With this colour bit set the picture is combined by AND, so its white areas let the page
    // show through; otherwise it covers the page.
    const bool see = (frame->GetStrokeColor() & 0x8000000) != 0;
    dc->DrawImage(*image, dest, CRect(0, 0, image->width(), image->height()), see ? SRCAND : SRCCOPY);
}

// Style 0 is a diamond reaching 3 pixels from the point, style 1 a cross of 16 pixels with a
// circle of radius 12; other styles draw nothing. The sizes are in device pixels and do not follow
// the zoom.
void DrawPointMarker(const CPointListBlock& block, int x, int y, CDC* dc, CDrawHost& host) {
    if (block.GetMarkerStyle() == 0) {
        DrawPointListShape(
            block, {CPoint(x + 3, y), CPoint(x, y + 3), CPoint(x - 3, y), CPoint(x, y - 3), CPoint(x + 3, y)},
            dc, host);
    } else if (block.GetMarkerStyle() == 1) {
        DrawPointListShape(block, {CPoint(x, y + 16), CPoint(x, y - 16)}, dc, host);
        DrawPointListShape(block, {CPoint(x + 16, y), CPoint(x - 16, y)}, dc, host);
        std::vector<CPoint> circle;
        // Twelve steps of 30 degrees need thirteen points; the last falls on the first at x + 12
        // and closes the circle.
        for (int k = 0; k <= 12; ++k) {
            const double t = k * 30 * kPi / 180;
            circle.emplace_back(x + static_cast<int>(12 * std::cos(t)),
                                y + static_cast<int>(12 * std::sin(t)));
        }
        DrawPointListShape(block, circle, dc, host);
    }
}

void DrawAttachmentBlock(CAttachmentBlock& block, CDC* dc, CDrawHost& host) {
    if (!dc) return;
    const int mode = block.GetDrawCode();
    const CPoint c = host.PageToWindow(block.GetPosition());
    const std::string& name = block.GetFileName();
    // Modes -9 and -10 override the file type and show the grey icon.
    const int id = (mode == -9 || mode == -10)    ? 6019
                   : EndsWithNoCase(name, ".doc") ? 6016
                   : EndsWithNoCase(name, ".pdf") ? 6017
                                                  : 921;
    const QImage& icon = Icon(id);
    const int w = icon.width() / 2, h = icon.height() / 2;
    const CRect dest(c.x - w, c.y - h, c.x - w + icon.width(), c.y - h + icon.height());
    if (mode == -4) {
        // Moving: inverted, so that the second drawing restores the page.
        QImage inverted = icon;
        inverted.invertPixels();
        dc->DrawImage(inverted, dest, CRect(0, 0, icon.width(), icon.height()), SRCINVERT);
    } else {
        // AND leaves the page visible wherever the icon is white.
        dc->DrawImage(icon, dest, CRect(0, 0, icon.width(), icon.height()), SRCAND);
    }
    if (mode == -2) {
        dc->SaveDC();
        dc->SelectObject(CPen(PS_SOLID, 3, 0));
        dc->SelectObject(CBrush::Null());
        // The frame stands clear of the icon: around a centre at 100 the icon covers 84 to 115 and
        // the lines run at 81 and 118.
        const CPoint frame[5] = {CPoint(c.x - w - 3, c.y - h - 3), CPoint(c.x + w + 2, c.y - h - 3),
                                 CPoint(c.x + w + 2, c.y + h + 2), CPoint(c.x - w - 3, c.y + h + 2),
                                 CPoint(c.x - w - 3, c.y - h - 3)};
        dc->Polyline(frame, 5);
        dc->RestoreDC(-1);
    }
    // The file name is written below the icon in mode -1 only, so the other modes end here.
    if (mode != -1 || name.empty()) return;
    CTextBlock label;
    label.SetCharHeight(host.defaultTextHeight);
    label.SetJustification(3);
    label.SetBackgroundColor(0xFFFFFF);
    // The text height may be negative, hence the absolute value. The gap below the icon grows with
    // the display scale but stops at a quarter of that height, so 12 allows at most 3 pixels.
    const int v = std::abs(host.defaultTextHeight);
    const int p = std::min(host.ScaleToDisplay(v), v / 4);
    label.SetAnchor(host.WindowToPage(CPoint(c.x, c.y + h + p + 1)));
    std::string shown = name;
    // Accepts both kinds of separator, so "docs\plan.pdf" is shown as "plan.pdf" on any platform.
    const size_t slash = shown.find_last_of("/\\");
    if (slash != std::string::npos) shown = shown.substr(slash + 1);
    label.SetText(shown);
    label.SetDrawCode(-1);
    // The label belongs to no entity: it is drawn as a plain text, without a note's frame.
    DrawEntityText(label, dc, host);
}

// Writes local time as a fixed 15 characters, dropping seconds and the century. ParseStampDate
// relies on these exact positions, so the two must change together.
CString FormatStampDate(long long time) {
    const std::time_t t = static_cast<std::time_t>(time);
    std::tm tm{};
    localtime_r(&t, &tm);
    char buf[32];
    std::strftime(buf, sizeof buf, "%m/%d/%y, %H:%M", &tm);
    return CString(buf);
}

// The reverse of FormatStampDate, returning -1 for text of another shape. Characters after the
// fifteenth are ignored.
long long ParseStampDate(const CString& text) {
    const std::string& s = text.str();
    if (s.size() < 15) return -1;
    // A non-digit gives -1, which falls below every lower limit checked further down, so no
    // separate test is needed.
    auto two = [&](size_t at) -> int {
        if (!std::isdigit(static_cast<unsigned char>(s[at])) ||
            !std::isdigit(static_cast<unsigned char>(s[at + 1])))
            return -1;
        return (s[at] - '0') * 10 + (s[at + 1] - '0');
    };
    if (s[2] != '/' || s[5] != '/' || s[8] != ',' || s[9] != ' ' || s[12] != ':') return -1;
    const int month = two(0), day = two(3), year = two(6), hour = two(10), minute = two(13);
    if (month < 1 || month > 12 || day < 1 || day > 31 || year < 0 || hour < 0 || hour > 23 || minute < 0 ||
        minute > 59)
        return -1;
    std::tm tm{};
    tm.tm_year = 100 + year;  // two-digit years are always 20xx
    tm.tm_mon = month - 1;
    tm.tm_mday = day;
    tm.tm_hour = hour;
    tm.tm_min = minute;
    // Lets mktime work out whether daylight saving applies; a fixed 0 would shift summer stamps by
    // an hour where clocks change.
    tm.tm_isdst = -1;
    return static_cast<long long>(std::mktime(&tm));
}
