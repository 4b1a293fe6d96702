// The pane's image list: 81 icons of 16 by 15 pixels, drawn here. Each family has a base image, then
// bookmarked, current page, and current and bookmarked.
#include <QPainter>
#include <QPixmap>
#include <array>

#include "pages/TreeViewPages.h"

namespace {

enum class Glyph { Sheet, Root, Folder, OpenFolder, Lock, Shield };

// What Draw needs to know about an icon apart from the bookmark and current page marks, which
// SpecOf hands back separately. The defaults describe a plain sheet, and a default QColor is
// invalid, which stands for no band.
struct IconSpec {
    Glyph glyph = Glyph::Sheet;
    QColor band;           // a coloured band on the sheet (file type, preview, remote)
    bool missing = false;  // a red cross
    bool checked = false;  // the root's check box ticked
};

// Turns an icon number into what is to be drawn. The ranges mirror the numbers the icon functions
// in PageTreeDisplay.cpp return, so both sides must change together. The first tests give only an
// upper bound and rely on the earlier ones having taken the lower numbers, so their order matters.
IconSpec SpecOf(int index, bool& bookmarked, bool& current) {
    bookmarked = current = false;
    IconSpec s;
    // Reads the marks from the offset within a family. With a span of 4, bit 0 means bookmarked
    // and bit 1 current: number 15 in the family at 12 has offset 3 and so both. A span of 2 knows
    // only the bookmark.
    auto family = [&](int base, int span) {
        const int k = index - base;
        bookmarked = span == 4 ? (k & 1) != 0 : k == 1;
        current = span == 4 && (k & 2) != 0;
    };
    if (index <= 3) {
        family(0, 4);
    } else if (index <= 7) {
        s.glyph = Glyph::Root;
        s.checked = (index & 1) != 0;
    } else if (index <= 11) {
        family(8, 4);
        s.band = QColor(0x40, 0x80, 0xE0);
        s.missing = true;
    } else if (index <= 15) {
        family(12, 4);
        s.band = QColor(0x90, 0x90, 0x90);
    } else if (index <= 19) {
        family(16, 4);
        s.missing = true;
    } else if (index <= 23) {
        family(20, 4);
        s.glyph = Glyph::Folder;
    } else if (index <= 27) {
        family(24, 4);
        s.glyph = Glyph::OpenFolder;
    } else if (index <= 37 || (index >= 50 && index <= 61)) {
        // Pairs for present files start at 28 with type 1, those for missing files at 50 with type
        // 0. Number 33 gives 5 / 2 + 1 = 3, the bookmarked icon of a present PDF; 57 gives 7 / 2 =
        // 3, the bookmarked icon of a missing one.
        const int base = index <= 37 ? 28 : 50;
        const int type = (index - base) / 2 + (index <= 37 ? 1 : 0);
        family(base + (index - base) / 2 * 2, 2);
        // The order of the colours is that of the type numbers in GetItemIcon.
        static const std::array<QColor, 6> kTypes = {QColor(0x60, 0x60, 0x60), QColor(0x20, 0xA0, 0x40),
                                                     QColor(0x20, 0x40, 0xC0), QColor(0xD0, 0x20, 0x20),
                                                     QColor(0x10, 0x20, 0x70), QColor(0x90, 0x30, 0xA0)};
        s.band = kTypes[size_t(type % 6)];
        s.missing = index >= 50;
    } else if (index >= 38 && index <= 49) {
        s.glyph = Glyph::Shield;
        static const std::array<QColor, 3> kStates = {QColor(0x80, 0x80, 0x80), QColor(0x20, 0xA0, 0x20),
                                                      QColor(0xD0, 0x20, 0x20)};
        // The root has one icon for a state, a page three: 39 gives 39 - 38 = 1, and 46 gives 5 /
        // 3 = 1, both green.
        s.band = kStates[size_t(index <= 40 ? index - 38 : (index - 41) / 3)];
    } else if (index == 70) {
        s.glyph = Glyph::Lock;
    } else if (index == 71 || index == 72) {
        s.glyph = Glyph::Shield;
        s.band = QColor(0xE0, 0x90, 0x10);
    } else if (index >= 73 && index <= 80) {
        family(index <= 76 ? 73 : 77, 4);
        s.band = QColor(0xD0, 0x20, 0x20);
        s.missing = index >= 77;
    }
    return s;
}

// Paints the glyph first and the cross, bookmark and current page marks over it, so that the glyph
// cannot cover them.
QPixmap Draw(int index) {
    bool bookmarked = false, current = false;
    const IconSpec s = SpecOf(index, bookmarked, current);
    QPixmap pixmap(16, 15);
    pixmap.fill(Qt::transparent);
    // These numbers belong to no family in SpecOf; they stay transparent instead of showing the
    // default sheet.
    if (index >= 62 && index <= 69) return pixmap;
    QPainter p(&pixmap);
    p.setPen(QColor(0x30, 0x30, 0x30));
    switch (s.glyph) {
        case Glyph::Sheet:
            p.setBrush(Qt::white);
            p.drawPolygon(
                QPolygon({QPoint(3, 0), QPoint(10, 0), QPoint(13, 3), QPoint(13, 14), QPoint(3, 14)}));
            if (s.band.isValid()) p.fillRect(4, 9, 9, 4, s.band);
            break;
        case Glyph::Root:
            p.setBrush(QColor(0x30, 0x60, 0xB0));
            p.drawRect(2, 1, 11, 12);
            p.fillRect(4, 3, 7, 2, Qt::white);
            if (s.checked) p.fillRect(9, 9, 5, 5, QColor(0x20, 0xA0, 0x20));
            break;
        case Glyph::Folder:
        case Glyph::OpenFolder:
            p.setBrush(QColor(0xE8, 0xC0, 0x40));
            p.drawRect(1, 4, 13, 9);
            p.drawRect(1, 2, 5, 2);
            // Both folder glyphs share the body drawn above; the open one gets a lighter front
            // over it.
            if (s.glyph == Glyph::OpenFolder) {
                p.setBrush(QColor(0xF8, 0xE0, 0x80));
                p.drawPolygon(QPolygon({QPoint(3, 7), QPoint(15, 7), QPoint(13, 13), QPoint(1, 13)}));
            }
            break;
        case Glyph::Lock:
            p.setBrush(Qt::NoBrush);
            // QPainter counts angles in sixteenths of a degree, so 180 * 16 is half a circle, here
            // the upper half that forms the shackle. The body is drawn afterwards and covers its
            // ends.
            p.drawArc(4, 1, 8, 9, 0, 180 * 16);
            p.setBrush(QColor(0xC0, 0x90, 0x20));
            p.drawRect(3, 6, 10, 8);
            break;
        case Glyph::Shield:
            p.setBrush(s.band);
            p.drawPolygon(
                QPolygon({QPoint(2, 1), QPoint(13, 1), QPoint(13, 7), QPoint(8, 14), QPoint(2, 7)}));
            break;
    }
    if (s.missing) {
        p.setPen(QPen(QColor(0xE0, 0, 0), 2));
        p.drawLine(5, 3, 12, 10);
        p.drawLine(12, 3, 5, 10);
    }
    if (bookmarked) p.fillRect(12, 0, 4, 5, QColor(0xE0, 0x10, 0x10));
    if (current) {
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0x10, 0xA0, 0x10));
        p.drawPolygon(QPolygon({QPoint(0, 4), QPoint(4, 7), QPoint(0, 10)}));
    }
    return pixmap;
}

}  // namespace

// Draws an icon at its first request and keeps it for later ones. A number outside the list gives
// a null pixmap, and that test must come before the arrays are indexed. As QPixmap needs a running
// GUI application, nothing is painted before the first call.
QPixmap CTreeViewPages::IconPixmap(int index) {
    static std::array<QPixmap, kIconCount> icons;
    static std::array<bool, kIconCount> made{};
    if (index < 0 || index >= kIconCount) return {};
    if (!made[size_t(index)]) {
        icons[size_t(index)] = Draw(index);
        made[size_t(index)] = true;
    }
    return icons[size_t(index)];
}
