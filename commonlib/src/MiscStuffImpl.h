/*
 * Declares the concrete class behind the miscStuff interface, a set of desktop helpers for
 * windows, programs, printers, dates, number bases and file counts. The methods stand largely
 * apart from one another; the exception is the file count, whose public method shares two counters
 * with a private recursive helper.
 */
#pragma once

#include "tolvane/MiscStuff.h"

namespace tolvane {

class MiscStuffImpl final : public miscStuff {
public:
    void FlashTitleBar(long windowHandleToFlash, bool inverted) override;
    void Wait(long numMilliseconds) override;
    void Execute(long ownerHwnd, OperationType whichOperation, const std::string& whichFile,
                 const std::string& params, const std::string& defaultDirectory,
                 ShowCmdType showCmd) override;
    long ExecAndWait(const std::string& cmdLine) override;
    void StayOnTop(long hWnd, Rect Size) override;
    void NotStayOnTop(long hWnd, Rect Size) override;
    void SetNewDefaultPrinter(const std::string& newPrinterName) override;
    std::string FolderPicker(long ownerHwnd, const std::string& Title, const std::string& StartDir) override;
    std::string GetSaturdayOfWeek(const std::string& dateInWeek) override;
    std::string GetSundayOfWeek(const std::string& dateInWeek) override;
    std::int16_t LastDayOfMonth(std::int16_t intMonth, std::int16_t intYear) override;
    // The name is taken by non-const reference, so a caller needs a string variable here; a
    // literal or a temporary does not compile.
    long NumFilesInDir(std::string& dirName) override;
    std::string BaseConvert(std::string inputValue, long inputBase, long outputBase) override;
    bool IsAppRunning(const std::string& appName) override;
    void Lockwindow(long handle) override;
    std::string FormatSize(long llAmount) override;

private:
    // Used only while NumFilesInDir runs.
    std::int32_t m_fileCount = 0;
    std::int32_t m_folderCount = 0;
    // Returns nothing, so its results have to stay in the counters above, and one object can serve
    // one count at a time.
    void CountFilesRecursive(int folderFd);
};

}  // namespace tolvane
