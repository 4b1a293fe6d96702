#pragma once

#include "platform/base/String.h"

// Where the program keeps its files. Every call reads the environment afresh (tests point it elsewhere per
// test) and creates the folder on first use. Each result ends with "/".
class CPlatformDirs {
public:
    // The user's data folder: $ZEMBRIX_HOME, else ~/.local/share/zembrix/. Holds the log, lists and caches;
    // it is what the program calls its program folder.
    static CString ProgramFolder();

    // The settings folder: $XDG_CONFIG_HOME/zembrix/, else ~/.config/zembrix/. Holds "tw.ini" and the
    // registry hives; it is what the program calls the Windows directory.
    static CString SettingsFolder();
    static CString WindowsFolder() { return SettingsFolder(); }

    // A folder under $TMPDIR (else /tmp) that only this user can enter: zembrix-<uid>/, mode 0700. When that
    // name is taken by someone else or is a link, a fresh private folder is made for this process instead.
    static CString TempFolder();

    // Read-only files that ship with the program (help, defaults, sample): $ZEMBRIX_SHARE when set, else the
    // installed share folder when it exists, else the source tree's resources/.
    static CString ShareFolder();
};
