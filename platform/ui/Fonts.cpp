/*
 * Replaces font names from stored data with substitute families and turns text written for the
 * Symbol font into real Unicode characters. The two belong together: Symbol maps to an ordinary
 * family, so its letters show as Greek only after the text has been converted too.
 */
#include "platform/ui/Fonts.h"

#include <array>

QString MapFontFamily(const QString& face) {
    struct Entry {
        const char* from;
        const char* to;
    };
    static const Entry table[] = {
        {"MS Sans Serif", "DejaVu Sans"},
        {"MS Shell Dlg", "DejaVu Sans"},
        {"MS Shell Dlg 2", "DejaVu Sans"},
        {"Microsoft Sans Serif", "DejaVu Sans"},
        {"Tahoma", "DejaVu Sans"},
        {"Verdana", "DejaVu Sans"},
        {"Arial", "Liberation Sans"},
        {"Helvetica", "Liberation Sans"},
        {"Times New Roman", "Liberation Serif"},
        {"Times", "Liberation Serif"},
        {"Courier", "Liberation Mono"},
        {"Courier New", "Liberation Mono"},
        {"Symbol", "DejaVu Sans"},
        {"Arial Narrow", "Liberation Sans Narrow"},
    };
    // Whole names are compared, ignoring case, so "Arial Narrow" never matches the "Arial" entry.
    // A name that is not listed passes through unchanged, and an empty one gets the default
    // family.
    for (const Entry& e : table)
        if (face.compare(e.from, Qt::CaseInsensitive) == 0) return e.to;
    return face.isEmpty() ? QString("DejaVu Sans") : face;
}

bool IsSymbolFont(const QString& face) {
    return face.compare("Symbol", Qt::CaseInsensitive) == 0;
}

QString SymbolFontToUnicode(const QString& text) {
    static const char16_t upper[26] = {0x391, 0x392, 0x3A7, 0x394, 0x395, 0x3A6, 0x393, 0x397, 0x399,
                                       0x3D1, 0x39A, 0x39B, 0x39C, 0x39D, 0x39F, 0x3A0, 0x398, 0x3A1,
                                       0x3A3, 0x3A4, 0x3A5, 0x3C2, 0x3A9, 0x39E, 0x3A8, 0x396};
    static const char16_t lower[26] = {0x3B1, 0x3B2, 0x3C7, 0x3B4, 0x3B5, 0x3C6, 0x3B3, 0x3B7, 0x3B9,
                                       0x3D5, 0x3BA, 0x3BB, 0x3BC, 0x3BD, 0x3BF, 0x3C0, 0x3B8, 0x3C1,
                                       0x3C3, 0x3C4, 0x3C5, 0x3D6, 0x3C9, 0x3BE, 0x3C8, 0x3B6};
    QString out;
    // Each character gives exactly one, so the length stays the same. 'D' has index 3 and becomes
    // 0x394. Every replacement lies above 0xAA, so converting a text twice does no harm.
    for (QChar c : text) {
        char16_t u = c.unicode();
        if (u >= 'A' && u <= 'Z')
            out += QChar(upper[u - 'A']);
        else if (u >= 'a' && u <= 'z')
            out += QChar(lower[u - 'a']);
        else if (u == 0xA7)
            out += QChar(0x2663);
        else if (u == 0xA8)
            out += QChar(0x2666);
        else if (u == 0xA9)
            out += QChar(0x2665);
        else if (u == 0xAA)
            out += QChar(0x2660);
        else
            out += c;
    }
    return out;
}
