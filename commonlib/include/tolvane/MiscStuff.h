#pragma once

#include <cstdint>
#include <string>

#include "tolvane/Export.h"

namespace tolvane {

enum ShowCmdType : std::int32_t {
    scHide = 0,
    scShowNormal = 1,
    scShowMinimized = 2,
    scMaximize = 3,
    scShowMaximized = 3,
    scShowNoActivate = 4,
    scShow = 5,
    scMinimize = 6,
    scShowMinNoActive = 7,
    scShowNA = 8,
    scRestore = 9,
};

enum OperationType : std::int32_t {
    opEdit = 1,
    opExplore = 2,
    opFind = 3,
    opOpen = 4,
    opPrint = 5,
    opProperties = 6,
};

// A window rectangle in twips (15 to a pixel).
struct Rect {
    std::int16_t Height = 0;
    std::int16_t Left = 0;
    std::int16_t Top = 0;
    std::int16_t Width = 0;
};

// Small window, process, printer, date, file and text helpers. Window handles are the native window ids of
// this process's Qt windows (QWidget::winId); the window helpers and FolderPicker need libtolvane-gui, which
// a Qt program links (or which FolderPicker loads when it is installed beside this library).
class TOLVANE_API miscStuff {
public:
    static constexpr const char* CLSID = "{958A18B0-21CF-11D5-9D17-009027301E8A}";
    static constexpr const char* IID = "{A56CBC7F-B4E1-490C-A106-77A9CA5F54CA}";
    static constexpr const char* IID_EARLIER_1 = "{77AA805F-A8E5-4F2B-955B-FA2A32518DA6}";
    static constexpr const char* IID_EARLIER_2 = "{66A87411-4013-45AB-AD4A-09AD92ED0CFD}";

    virtual ~miscStuff();

    virtual void FlashTitleBar(long windowHandleToFlash, bool inverted) = 0;
    virtual void Wait(long numMilliseconds) = 0;
    // Opens a document or a folder with the desktop (xdg-open), starts a program with its parameters
    // (split like a command line, no shell) or prints a file with CUPS (lp), without waiting for it.
    virtual void Execute(long ownerHwnd, OperationType whichOperation, const std::string& whichFile,
                         const std::string& params, const std::string& defaultDirectory,
                         ShowCmdType showCmd) = 0;
    // Runs the command line, split into program and arguments without a shell ("..." groups blanks), with
    // no descriptor but the standard three; the exit code, -1 when it cannot start.
    virtual long ExecAndWait(const std::string& cmdLine) = 0;
    virtual void StayOnTop(long hWnd, Rect Size) = 0;
    virtual void NotStayOnTop(long hWnd, Rect Size) = 0;
    // Makes the printer the user's default CUPS destination.
    virtual void SetNewDefaultPrinter(const std::string& newPrinterName) = 0;
    // The chosen folder, "" when the dialog was cancelled.
    virtual std::string FolderPicker(long ownerHwnd, const std::string& Title,
                                     const std::string& StartDir) = 0;
    // Dates are texts in the user's short date form (the program's LC_TIME as setlocale set it, which a Qt
    // program has from the user's environment), written with a four-digit year.
    virtual std::string GetSaturdayOfWeek(const std::string& dateInWeek) = 0;
    virtual std::string GetSundayOfWeek(const std::string& dateInWeek) = 0;
    virtual std::int16_t LastDayOfMonth(std::int16_t intMonth, std::int16_t intYear) = 0;
    // Files in the folder and below it; links are counted, never entered. A missing closing "/" is added to
    // the caller's text.
    virtual long NumFilesInDir(std::string& dirName) = 0;
    virtual std::string BaseConvert(std::string inputValue, long inputBase, long outputBase) = 0;
    // True when a running program's executable name starts with the (trimmed) text, ignoring case; an empty
    // name throws ERR_INVALID_ARGUMENT.
    virtual bool IsAppRunning(const std::string& appName) = 0;
    virtual void Lockwindow(long handle) = 0;
    virtual std::string FormatSize(long llAmount) = 0;
};

// Deletes the folder and everything below it without following a link: a link is removed, never what it
// points at. False with the reason in *error when something could not be removed (the rest is still tried).
TOLVANE_API bool DeleteFolderTree(const std::string& folder, std::string* error = nullptr);

}  // namespace tolvane
