/*
 * Reads strings, menus and accelerator tables from line-based text and answers lookups by number.
 * LoadDefault feeds three embedded resources to the Load...Text parsers, which fill the maps and
 * stop at the first bad line with its number in m_error. Loading does not clear: entries add to
 * what is there, a repeated number replaces the earlier entry, and what was stored before an error
 * stays. The free functions at the end serve callers that need a string from the shared table or a
 * menu text without its markers.
 */
#include "platform/ui/ResourceTable.h"

#include <QFile>
#include <QStringList>

namespace {

// Turns \n, \t and \r into control characters; any other character after a backslash stands for
// itself, so two backslashes give one. A lone backslash at the end has nothing to escape and is
// kept.
QString Unescape(const QString& s) {
    QString out;
    out.reserve(s.size());
    for (qsizetype i = 0; i < s.size(); ++i) {
        QChar c = s[i];
        if (c == '\\' && i + 1 < s.size()) {
            QChar n = s[++i];
            if (n == 'n')
                out += '\n';
            else if (n == 't')
                out += '\t';
            else if (n == 'r')
                out += '\r';
            else
                out += n;
        } else {
            out += c;
        }
    }
    return out;
}

CString ToCString(const QString& s) {
    return CString(s.toUtf8().toStdString());
}

// Splits "<word> <rest>" at the first blank after leading blanks.
bool SplitFirst(const QString& line, QString& first, QString& rest) {
    // "ITEM 101 &Open" gives "ITEM" and "101 &Open". Only a space ends the first word, so a tab
    // inside the line stays part of it. A blank line returns false and leaves both outputs as they
    // were.
    QString t = line.trimmed();
    if (t.isEmpty()) return false;
    qsizetype blank = t.indexOf(' ');
    if (blank < 0) {
        first = t;
        rest.clear();
    } else {
        first = t.left(blank);
        rest = t.mid(blank + 1).trimmed();
    }
    return true;
}

bool ReadResource(const QString& path, QString& text) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return false;
    text = QString::fromUtf8(f.readAll());
    return true;
}

// Searches depth first in menu order. A filled out doubles as the sign to stop, also for the outer
// levels of the recursion, so it must be empty at the first call. A command whose stripped text is
// empty does not end the search.
void FindText(const std::vector<CMenuResourceItem>& items, UINT id, CString& out) {
    for (const CMenuResourceItem& it : items) {
        if (!out.IsEmpty()) return;
        if (it.kind == CMenuResourceItem::Kind::Command && it.id == id)
            out = StripMenuText(it.text);
        else if (it.kind == CMenuResourceItem::Kind::Popup)
            FindText(it.items, id, out);
    }
}

}  // namespace

CResourceTable& CResourceTable::Instance() {
    static CResourceTable table;
    return table;
}

bool CResourceTable::Fail(const QString& origin, int line, const QString& what) {
    m_error = QString("%1, line %2: %3").arg(origin).arg(line).arg(what);
    // Always false, so that a parser can report and leave in one return statement.
    return false;
}

void CResourceTable::Clear() {
    m_strings.clear();
    m_menus.clear();
    m_accelerators.clear();
    m_error.clear();
}

bool CResourceTable::LoadDefault() {
    struct File {
        const char* path;
        bool (CResourceTable::*load)(const QString&, const QString&);
    };
    const File files[] = {{":/zembrix/strings.txt", &CResourceTable::LoadStringsText},
                          {":/zembrix/menus.txt", &CResourceTable::LoadMenusText},
                          {":/zembrix/accelerators.txt", &CResourceTable::LoadAcceleratorsText}};
    for (const File& f : files) {
        QString text;
        if (!ReadResource(f.path, text)) {
            m_error = QString("The resource %1 is missing.").arg(f.path);
            return false;
        }
        // Each entry names its parser as a member pointer, called on this table; the path also
        // serves as the origin in error messages.
        if (!(this->*f.load)(text, f.path)) return false;
    }
    return true;
}

bool CResourceTable::LoadStringsText(const QString& text, const QString& origin) {
    const QStringList lines = text.split('\n');
    for (int n = 0; n < lines.size(); ++n) {
        QString line = lines[n];
        if (line.endsWith('\r')) line.chop(1);
        if (line.trimmed().isEmpty() || line.trimmed().startsWith('#')) continue;
        // The text starts after the one blank behind the number and keeps its own blanks.
        QString body = line.mid(line.indexOf(line.trimmed()[0]));
        // For "12  Hello" the number ends at position 2 and the text starts at 3, giving " Hello"
        // with its second blank kept. This is why SplitFirst, which trims the rest, is not used
        // here. A number alone stores an empty string.
        qsizetype blank = body.indexOf(' ');
        QString idText = blank < 0 ? body : body.left(blank);
        QString rest = blank < 0 ? QString() : body.mid(blank + 1);
        bool ok = false;
        uint id = idText.toUInt(&ok);
        if (!ok) return Fail(origin, n + 1, "a string line must begin with its number");
        m_strings[id] = ToCString(Unescape(rest));
    }
    return true;
}

// The stack holds the open menu and its open popups, innermost last. Items go into the top entry,
// POPUP pushes and END pops; the END that empties the stack files the finished menu, so a menu
// broken off by an error is never stored.
bool CResourceTable::LoadMenusText(const QString& text, const QString& origin) {
    const QStringList lines = text.split('\n');
    std::vector<CMenuResourceItem*> stack;
    CMenuResourceItem root;
    UINT menuId = 0;
    for (int n = 0; n < lines.size(); ++n) {
        QString line = lines[n];
        if (line.endsWith('\r')) line.chop(1);
        QString word, rest;
        if (!SplitFirst(line, word, rest) || word.startsWith('#')) continue;
        if (word == "MENU") {
            if (!stack.empty()) return Fail(origin, n + 1, "MENU inside a menu");
            bool ok = false;
            menuId = rest.toUInt(&ok);
            if (!ok) return Fail(origin, n + 1, "MENU needs a number");
            // The one root object serves each menu in turn and must be emptied of the previous
            // menu's items.
            root = CMenuResourceItem();
            root.kind = CMenuResourceItem::Kind::Popup;
            stack.push_back(&root);
            continue;
        }
        if (stack.empty()) return Fail(origin, n + 1, "an item outside MENU ... END");
        CMenuResourceItem* top = stack.back();
        if (word == "END") {
            stack.pop_back();
            if (stack.empty()) m_menus[menuId] = root;
        } else if (word == "SEPARATOR") {
            CMenuResourceItem sep;
            sep.kind = CMenuResourceItem::Kind::Separator;
            top->items.push_back(sep);
        } else if (word == "POPUP") {
            CMenuResourceItem popup;
            popup.kind = CMenuResourceItem::Kind::Popup;
            popup.text = ToCString(Unescape(rest));
            top->items.push_back(popup);
            // This points into the parent's vector, which could move its elements when it grows.
            // It holds because the parent gets no further item until this popup's END has taken
            // the pointer off the stack.
            stack.push_back(&top->items.back());
        } else if (word == "ITEM") {
            QString idText, itemText;
            // With nothing after ITEM, idText stays empty, the conversion fails and the line is
            // refused.
            SplitFirst(rest, idText, itemText);
            bool ok = false;
            CMenuResourceItem item;
            item.id = idText.toUInt(&ok);
            if (!ok) return Fail(origin, n + 1, "ITEM needs a number");
            item.text = ToCString(Unescape(itemText));
            top->items.push_back(item);
        } else {
            return Fail(origin, n + 1, "unknown word " + word);
        }
    }
    // Reported at the last line, since only the end of the text shows that an END is lacking.
    if (!stack.empty()) return Fail(origin, static_cast<int>(lines.size()), "a menu has no END");
    return true;
}

bool CResourceTable::LoadAcceleratorsText(const QString& text, const QString& origin) {
    const QStringList lines = text.split('\n');
    bool inTable = false;
    UINT tableId = 0;
    for (int n = 0; n < lines.size(); ++n) {
        QString line = lines[n];
        if (line.endsWith('\r')) line.chop(1);
        QString word, rest;
        if (!SplitFirst(line, word, rest) || word.startsWith('#')) continue;
        bool ok = false;
        if (word == "ACCELERATORS") {
            if (inTable) return Fail(origin, n + 1, "ACCELERATORS inside a table");
            tableId = rest.toUInt(&ok);
            if (!ok) return Fail(origin, n + 1, "ACCELERATORS needs a number");
            inTable = true;
            // A table with a number seen before starts afresh instead of adding to the old keys.
            m_accelerators[tableId].clear();
            continue;
        }
        if (!inTable) return Fail(origin, n + 1, "a key outside ACCELERATORS ... END");
        if (word == "END") {
            inTable = false;
            continue;
        }
        UINT id = rest.toUInt(&ok);
        // A line such as "Ctrl+O 100" gives the key and its command. The key name ends at the
        // first space, so it cannot contain one.
        QKeySequence key = QKeySequence::fromString(word, QKeySequence::PortableText);
        if (!ok || key.isEmpty()) return Fail(origin, n + 1, "expected <key> <command>");
        m_accelerators[tableId].push_back({key, id});
    }
    if (inTable) return Fail(origin, static_cast<int>(lines.size()), "a table has no END");
    return true;
}

// An unknown number gives an empty string, the same as an entry without text.
CString CResourceTable::GetString(UINT id) const {
    auto it = m_strings.find(id);
    return it == m_strings.end() ? CString() : it->second;
}

// The pointer leads into the table itself, so it must not be kept across Clear or a new load of
// that menu.
const CMenuResourceItem* CResourceTable::GetMenu(UINT id) const {
    auto it = m_menus.find(id);
    return it == m_menus.end() ? nullptr : &it->second;
}

// Returns a copy, which later loads do not change; an unknown table gives an empty list.
std::vector<CAccelerator> CResourceTable::GetAccelerators(UINT tableId) const {
    auto it = m_accelerators.find(tableId);
    return it == m_accelerators.end() ? std::vector<CAccelerator>() : it->second;
}

bool CResourceTable::HasCommandIcon(UINT id) const {
    return QFile::exists(QString(":/zembrix/icons/%1.svg").arg(id));
}

QIcon CResourceTable::GetCommandIcon(UINT id) const {
    QString path = QString(":/zembrix/icons/%1.svg").arg(id);
    return QFile::exists(path) ? QIcon(path) : QIcon();
}

QCursor CResourceTable::GetCursorResource(UINT id) const {
    const QString path = QString(":/zembrix/cursors/%1.svg").arg(id);
    if (!QFile::exists(path)) return QCursor(Qt::ArrowCursor);
    // The picture is asked for at 32 by 32 pixels, with the hot spot at (1, 1), near the top left
    // corner.
    return QCursor(QIcon(path).pixmap(32, 32), 1, 1);
}

CString CResourceTable::FindMenuText(UINT menuId, UINT commandId) const {
    CString out;
    if (const CMenuResourceItem* menu = GetMenu(menuId)) FindText(menu->items, commandId, out);
    return out;
}

CString LoadStringResource(UINT id) {
    return CResourceTable::Instance().GetString(id);
}

// "&Save && Exit\tCtrl+S" becomes "Save & Exit": a tab ends the text, a doubled & leaves one and a
// single & vanishes. Going byte by byte does not harm UTF-8, because neither character's byte
// occurs inside a longer sequence.
CString StripMenuText(const CString& text) {
    std::string out;
    const std::string& s = text.str();
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '\t') break;
        if (s[i] == '&') {
            if (i + 1 < s.size() && s[i + 1] == '&') {
                out += '&';
                // Skips the second & of the pair, which would otherwise be read as a marker of its
                // own.
                ++i;
            }
            continue;
        }
        out += s[i];
    }
    return CString(out);
}
