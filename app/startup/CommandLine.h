#pragma once

#include "platform/base/String.h"
#include "platform/ui/WinApp.h"

// What the program's own switches asked for. Start-up fills it argument by argument; opening, printing,
// saving and the first view act on it later. The show state lives in the application's m_nCmdShow.
struct CCommandLineSwitches {
    bool m_bLogOn = false;
    bool m_bHidePageBar = false;  // /xDocExplorer: the page bar starts hidden
    int m_nShowState = -1;        // -1 untouched, else 0 hidden, 1 normal, 2 minimised
    bool m_bNoMessages = false;
    bool m_bOpenDisabled = false;
    bool m_bSaveAsGiven = false;
    CString m_strSaveAsText;
    bool m_bNoSplash = false;
    bool m_bRunBatch = false;
    CString m_strBatchFile;
    bool m_bSavePathGiven = false;
    CString m_strSavePath;
    bool m_bImagePathGiven = false;
    CString m_strImagePath;
    bool m_bMakePreviews = false;
    int m_nPreviewPages = 3;
    int m_nPreviewSizeStep = 4;
    int m_nPreviewWeight = 1;
    bool m_bExportPageList = false;
    bool m_bSaveAsCurrentFormat = false;
    bool m_bPrint = false;
    double m_dPrintScale = 0.0;
    int m_nPrintCopies = 1;
    int m_nPrintCollate = 0;
    int m_nPrintReverse = 0;
    CString m_strPrintRanges;
};

// The switch word of an argument in its "/" form ("-x" and "--x" become "/x"), or empty when the argument
// is no switch: it does not begin with "/" or "-", or it names a file or folder that exists.
CString NormalizeSwitch(const CString& argument);

// Matches one argument against the switches (letter case ignored) and records what it asks for; true when
// any switch matched.
bool ParseCommandLineSwitch(const CString& argument, CCommandLineSwitches& switches);

// The tokens of a switch's comma list, empty ones skipped (the first is the switch word).
CStringArray SplitSwitchValues(const CString& argument);

// True when the argument asks for the usage text ("--help", "-h", "/?" and their other spellings) and names
// no file.
bool IsHelpSwitch(const CString& argument);

// The switches the program takes, one line each, as --help prints them.
const char* CommandLineUsage();

// The framework's command-line record of this program: its own switches are flags too, wherever they point
// ("/dobatch,/srv/run.txt").
class CZembrixCommandLineInfo : public CCommandLineInfo {
public:
    bool IsFlag(const CString& argument) const override;
};
