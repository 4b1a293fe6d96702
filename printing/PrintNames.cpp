/*
 * Cleans a page title for use as a name. Dots go after trimming and cutting, so ".." becomes empty
 * and yields "Page".
 */
#include "printing/PrintNames.h"

QString SafePrintJobName(const QString& title) {
    QString name;
    for (QChar c : title) {
        if (c == '/' || c == '\\' || c == ':' || c.unicode() < 0x20 || c.unicode() == 0x7F)
            name += '_';
        else
            name += c;
    }
    name = name.trimmed().left(100);
    while (name.startsWith('.')) name.remove(0, 1);
    return name.isEmpty() ? QStringLiteral("Page") : name;
}
