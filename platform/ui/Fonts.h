#pragma once

#include <QString>

#include "platform/base/String.h"

// Font names that stored documents and settings use, mapped to the families this system installs.
QString MapFontFamily(const QString& face);
bool IsSymbolFont(const QString& face);
// Text meant for the Symbol font, as the Unicode characters it shows (letters become Greek, 0xA7 to 0xAA the
// card suits). Input is UTF-8; characters below U+0100 are taken as the font's code points.
QString SymbolFontToUnicode(const QString& text);
