#pragma once

#include <QCursor>
#include <QIcon>
#include <QKeySequence>
#include <QString>
#include <map>
#include <vector>

#include "platform/base/String.h"
#include "platform/ui/Types.h"

// One menu item of a menu resource: a command, a separator or a popup with its own items.
struct CMenuResourceItem {
    enum class Kind { Command, Separator, Popup };
    Kind kind = Kind::Command;
    UINT id = 0;
    CString text;  // with "&" mnemonics and an optional "\t" key hint
    std::vector<CMenuResourceItem> items;
};

struct CAccelerator {
    QKeySequence key;
    UINT id = 0;
};

// The program's string table, menus and accelerator tables, read from small text files that are compiled in
// with Qt's resource system (":/zembrix/strings.txt", "menus.txt", "accelerators.txt"), and the command icons
// (":/zembrix/icons/<id>.svg"). Formats:
//   strings:      <id> <text>            (escapes \n \t \\; "#" starts a comment line)
//   menus:        MENU <id> / POPUP <text> / ITEM <id> <text> / SEPARATOR / END
//   accelerators: ACCELERATORS <id> / <key sequence> <id> / END
class CResourceTable {
public:
    static CResourceTable& Instance();

    // Loads the compiled-in files; false (with Error()) when one is missing or malformed.
    bool LoadDefault();
    bool LoadStringsText(const QString& text, const QString& origin = "strings");
    bool LoadMenusText(const QString& text, const QString& origin = "menus");
    bool LoadAcceleratorsText(const QString& text, const QString& origin = "accelerators");
    void Clear();

    const QString& Error() const { return m_error; }

    bool HasString(UINT id) const { return m_strings.count(id) != 0; }
    CString GetString(UINT id) const;
    const CMenuResourceItem* GetMenu(UINT id) const;
    std::vector<CAccelerator> GetAccelerators(UINT tableId) const;
    QIcon GetCommandIcon(UINT id) const;
    bool HasCommandIcon(UINT id) const;
    // A cursor resource (resources/cursors/<id>.svg, 32 by 32 with its hot spot at the top left); the
    // arrow when there is none.
    QCursor GetCursorResource(UINT id) const;

    // The menu text of a command anywhere in a menu ("&" and the key hint removed), empty when none.
    CString FindMenuText(UINT menuId, UINT commandId) const;

private:
    bool Fail(const QString& origin, int line, const QString& what);

    std::map<UINT, CString> m_strings;
    std::map<UINT, CMenuResourceItem> m_menus;
    std::map<UINT, std::vector<CAccelerator>> m_accelerators;
    QString m_error;
};

// The framework's string loading: the text of a string resource, empty when there is none.
CString LoadStringResource(UINT id);
// Drops "&" mnemonics ("&&" stays one "&") and the key hint after a tab.
CString StripMenuText(const CString& text);
